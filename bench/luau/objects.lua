-- Making objects and walking tables: short-lived objects of a base and a derived class (the
-- derived one made from a base object), and walks over a dictionary and list by pairs and next.
local Point = {}
Point.__index = Point
function Point.new(x, y)
    return setmetatable({x = x, y = y}, Point)
end
function Point:length2()
    return self.x * self.x + self.y * self.y
end
local Particle = setmetatable({}, {__index = Point})
Particle.__index = Particle
function Particle.new(x, y, life)
    local p = Point.new(x, y)
    p.life = life
    return setmetatable(p, Particle)
end
function Particle:step()
    self.life = self.life - 1
    return self.life
end
local live = {}
local total = 0
for i = 1, 300000 do
    local p
    if i % 3 == 0 then p = Particle.new(i % 7, i % 11, i % 5) else p = Point.new(i % 13, i % 17) end
    total = total + p:length2()
    if i % 50 == 0 then live[#live + 1] = p end
end
for _, p in ipairs(live) do
    total = total + p:length2()
    if getmetatable(p) == Particle then total = total + p:step() end
end
local names = {}
for i = 1, 2000 do names["name" .. i] = i end
local list = {}
for i = 1, 2000 do list[i] = i * 2 end
for round = 1, 60 do
    for k, v in pairs(names) do total = total + v end
    for k, v in next, names do total = total + v end
    local k, v = next(names)
    while k ~= nil do
        total = total + v
        k, v = next(names, k)
    end
    for i, v in pairs(list) do total = total + v - i end
end
print(string.format("%d %d", total, #live))
