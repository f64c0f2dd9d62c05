local function outer(a)
    return function(b)
        return function(c)
            a += 1
            return a + b + c
        end
    end
end
local f = outer(1)
local g = f(10)
print(g(100), g(100), f(20)(200))
