local function pick(...)
    local v
    for _ = 1, 300 do
        v = ...
    end
    return v
end
print(pick(1, 2, 3))
print(pick("first", "second"))
local function second(...)
    local a, b
    for _ = 1, 300 do a, b = ... end
    return b
end
print(second(1, 2, 3))
