local n = select("#", ...)
print(n)
local function inner(...) return select("#", ...) end
print(inner(nil, nil, nil))
