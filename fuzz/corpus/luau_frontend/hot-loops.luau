-- Loops hot enough for the trace compiler: closures, methods, frozen tables, floor division.
local Point = {}
Point.__index = Point
function Point.new(x: number, y: number) return setmetatable({x = x, y = y}, Point) end
function Point:add(o) return Point.new(self.x + o.x, self.y + o.y) end
local list = table.freeze({3, 1, 4, 1, 5, 9, 2, 6})
local acc, total, parts = Point.new(0, 0), 0, {}
for i = 1, 300 do
    acc = acc:add(Point.new(i // 7, #list))
    for j, v in ipairs(list) do
        if v % 2 == 0 then continue end
        total += bit32.band(v * j, 255) + (if j > 4 then #parts else 0)
    end
    local f = function(k) return k * i end
    parts[#parts + 1] = `{f(i % 5)}`
end
local n = 0
while n < 1e9 do n += 1 end
return acc.x, acc.y, total, table.concat(parts, ",", 1, 10)
