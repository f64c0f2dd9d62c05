local function sum(...)
    local s = 0
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        if v == nil then continue end
        s += v
    end
    return s
end
print(sum(1, 2, nil, 4))
local function each(...)
    for i, v in {...} do print(i, v) end
end
each("x", "y")
