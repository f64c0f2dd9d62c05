local Adder = setmetatable({}, {__call = function(self, a, b) return a + b end})
print(Adder(2, 3))
local S = setmetatable({s = "x"}, {__concat = function(a, b)
    local left = type(a) == "table" and a.s or a
    local right = type(b) == "table" and b.s or b
    return left .. right
end})
print(S .. "y", "w" .. S)
