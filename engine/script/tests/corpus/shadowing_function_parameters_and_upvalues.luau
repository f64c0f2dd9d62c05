local value = 1
local function outer(value)
    return function(value)
        return value
    end
end
print(outer(2)(3), value)
local a = 1
local function g()
    local a = a + 1
    return function() a += 1; return a end
end
local h = g()
print(h(), h(), a)
