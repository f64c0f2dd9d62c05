local V = {}
V.__index = V
V.__add = function(a, b) return setmetatable({x = a.x + b.x}, V) end
V.__mul = function(a, k) return setmetatable({x = a.x * k}, V) end
V.__concat = function(a, b) return "V" .. a.x .. "|" .. tostring(b) end
local v = setmetatable({x = 2}, V)
v += setmetatable({x = 3}, V)
v *= 4
print(v.x)
local s = v .. "end"
print(s)
