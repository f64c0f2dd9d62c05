local function f(...)
    local n = select("#", ...)
    local a, b = ...
    return n, a, b
end
print(f())
print(f(1))
print(f(1, nil, 3))
local function last(...) return (select(select("#", ...), ...)) end
print(last(4, 5, 6))
