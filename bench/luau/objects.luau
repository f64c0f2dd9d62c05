-- Making objects and walking tables: short-lived objects of a base and a derived class (the
-- derived one made from a base object), a class frozen after use, and walks over a frozen
-- dictionary and list by pairs, next and generalized iteration.
local Point = {}
Point.__index = Point
function Point.new(x: number, y: number)
    return setmetatable({x = x, y = y}, Point)
end
function Point:length2(): number
    return self.x * self.x + self.y * self.y
end
local Particle = setmetatable({}, {__index = Point})
Particle.__index = Particle
function Particle.new(x: number, y: number, life: number)
    local p = Point.new(x, y)
    p.life = life
    return setmetatable(p, Particle)
end
function Particle:step(): number
    self.life -= 1
    return self.life
end
local live = {}
local total = 0
for i = 1, 300000 do
    local p = if i % 3 == 0 then Particle.new(i % 7, i % 11, i % 5) else Point.new(i % 13, i % 17)
    total += p:length2()
    if i % 50 == 0 then live[#live + 1] = p end
end
table.freeze(Point)
for _, p in live do
    total += p:length2()
    if getmetatable(p) == Particle then total += p:step() end
end
local names = {}
for i = 1, 2000 do names["name" .. i] = i end
local frozen = table.freeze(names)
local list = {}
for i = 1, 2000 do list[i] = i * 2 end
table.freeze(list)
for round = 1, 60 do
    for k, v in pairs(frozen) do total += v end
    for k, v in frozen do total += v end
    local k, v = next(frozen)
    while k ~= nil do
        total += v
        k, v = next(frozen, k)
    end
    for i, v in pairs(list) do total += v - i end
end
print(string.format("%d %d", total, #live))
