local function count(...)
    local n = 0
    n += select("#", ...)
    local t = {...}
    t[1] = t[1] or 0
    t[1] += n
    return t[1]
end
print(count(), count(1, 2, 3), count(nil, nil))
