local Point = {}
Point.__index = Point
function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end
function Point:len2() return self.x * self.x + self.y * self.y end
table.freeze(Point)
local p = Point.new(3, 4)
print(p:len2(), table.isfrozen(Point), table.isfrozen(p))
print(pcall(function() Point.extra = 1 end))
