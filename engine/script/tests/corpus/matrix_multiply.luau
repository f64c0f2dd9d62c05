local function mul(a, b)
    local n, m, p = #a, #b, #b[1]
    local c = {}
    for i = 1, n do
        local row = {}
        for j = 1, p do
            local s = 0
            for k = 1, m do s += a[i][k] * b[k][j] end
            row[j] = s
        end
        c[i] = row
    end
    return c
end
local a = {{1, 2}, {3, 4}}
local r = a
for _ = 1, 5 do r = mul(r, a) end
print(r[1][1], r[1][2], r[2][1], r[2][2])
