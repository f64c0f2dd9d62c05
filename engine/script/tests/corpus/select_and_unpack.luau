print(select(2, "a", "b", "c"))
print(select(-2, "a", "b", "c"))
print(select("#"))
print(unpack({1, 2, 3}))
print(table.unpack({1, nil, 3}, 1, 3))
local function count(...) return select("#", ...) end
print(count(table.unpack({}, 1, 4)))
