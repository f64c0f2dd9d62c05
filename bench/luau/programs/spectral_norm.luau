-- The spectral norm of an infinite matrix, by the power method over arrays of numbers.
local function A(i: number, j: number): number
    local ij = i + j - 1
    return 1.0 / (ij * (ij - 1) * 0.5 + i)
end

local function Av(x: {number}, y: {number}, n: number)
    for i = 1, n do
        local a = 0
        for j = 1, n do a += x[j] * A(i, j) end
        y[i] = a
    end
end

local function Atv(x: {number}, y: {number}, n: number)
    for i = 1, n do
        local a = 0
        for j = 1, n do a += x[j] * A(j, i) end
        y[i] = a
    end
end

local function AtAv(x, y, t, n)
    Av(x, t, n)
    Atv(t, y, n)
end

local N = 600
local u, v, t = table.create(N, 1), table.create(N, 0), table.create(N, 0)
for _ = 1, 10 do
    AtAv(u, v, t, N)
    AtAv(v, u, t, N)
end
local vBv, vv = 0, 0
for i = 1, N do
    local ui, vi = u[i], v[i]
    vBv += ui * vi
    vv += vi * vi
end
print(string.format("%0.9f", math.sqrt(vBv / vv)))
