local t = {}
local fkey = function() end
local tkey = {}
t[1] = "int"
t[1.5] = "float"
t["1"] = "string"
t[true] = "bool"
t[fkey] = "function"
t[tkey] = "table"
print(t[1], t[1.5], t["1"], t[true], t[fkey], t[tkey], t[false])
t[2^53] = "big"
print(t[2^53], t[1.0])
