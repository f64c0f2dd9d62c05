-- Method calls on objects with metatables: accounts and shapes, with inheritance.
local Shape = {}
Shape.__index = Shape
function Shape.new(w, h)
    return setmetatable({w = w, h = h, moves = 0}, Shape)
end
function Shape:area()
    return self.w * self.h
end
function Shape:grow(k)
    self.w = self.w + k
    self.h = self.h + k
    self.moves = self.moves + 1
end
function Shape:perimeter()
    return 2 * (self.w + self.h)
end
local Square = setmetatable({}, {__index = Shape})
Square.__index = Square
function Square.new(s)
    local o = Shape.new(s, s)
    return setmetatable(o, Square)
end
function Square:area()
    return self.w * self.w
end
local Counter = {}
Counter.__index = Counter
function Counter.new()
    return setmetatable({n = 0, total = 0}, Counter)
end
function Counter:add(v)
    self.n = self.n + 1
    self.total = self.total + v
end
function Counter:mean()
    return self.total / self.n
end
local shapes = {}
for i = 1, 100 do
    if i % 2 == 0 then shapes[i] = Shape.new(i, i + 1) else shapes[i] = Square.new(i) end
end
local counter = Counter.new()
for round = 1, 12000 do
    for i = 1, #shapes do
        local s = shapes[i]
        counter:add(s:area() % 97 + s:perimeter() % 13)
        if (round + i) % 50 == 0 then
            s:grow(-s.w * 0.5)
        else
            s:grow(0.001)
        end
    end
end
print(string.format("%.4f %d", counter:mean(), counter.n))
