local function pack(...) return {n = select("#", ...), ...} end
local function forward(...) return ... end
local p = pack(forward(1, nil, 3, nil))
print(p.n, p[1], p[2], p[3], p[4])
local t = table.pack(forward())
print(t.n)
print(select(-1, 1, 2, 3))
print((forward(7, 8)))
