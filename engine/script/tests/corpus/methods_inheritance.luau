local Animal = {}
Animal.__index = Animal
function Animal.new(name) return setmetatable({name = name}, Animal) end
function Animal:speak() return self.name .. " makes a sound" end
function Animal:describe() return "I am " .. self.name .. ": " .. self:speak() end
local Dog = setmetatable({}, {__index = Animal})
Dog.__index = Dog
function Dog.new(name)
    local d = Animal.new(name)
    return setmetatable(d, Dog)
end
function Dog:speak() return self.name .. " barks" end
print(Animal.new("Cat"):describe())
print(Dog.new("Rex"):describe())
