local function counter(start, step)
    local value = start
    return function()
        local current = value
        value += step
        return current
    end, function() value = start end
end
local next1, reset1 = counter(10, 5)
local next2 = counter(0, 1)
print(next1(), next1(), next2(), next1())
reset1()
print(next1(), next2())
