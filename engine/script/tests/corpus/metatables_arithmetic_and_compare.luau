local M = {}
M.__index = M
local function new(v) return setmetatable({v = v}, M) end
M.__add = function(a, b) return new(a.v + b.v) end
M.__sub = function(a, b) return new(a.v - b.v) end
M.__unm = function(a) return new(-a.v) end
M.__eq = function(a, b) return a.v == b.v end
M.__lt = function(a, b) return a.v < b.v end
M.__le = function(a, b) return a.v <= b.v end
M.__tostring = function(a) return "M(" .. a.v .. ")" end
local a, b = new(3), new(5)
print(tostring(a + b), tostring(a - b), tostring(-a))
print(a == new(3), a ~= b, a < b, b <= a, a > b)
