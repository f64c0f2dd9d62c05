local print = print
local type = function(v) return "custom:" .. typeof(v) end
print(type(1))
local string = {upper = function(s) return s .. "?" end}
print(string.upper("a"))
local next = 5
print(next + 1)
for k, v in {9} do print(k, v) end
