-- continue in nested loops of different kinds, each followed by locals
local grid = {}
for row = 1, 6 do
    if row == 2 then continue end
    local line = {}
    for col = 1, 6 do
        if (row + col) % 3 == 0 then continue end
        local cell = row * 10 + col
        local k = 0
        while k < col do
            k += 1
            if k % 2 == 0 then continue end
            local mark = cell + k
            line[#line + 1] = mark
        end
    end
    local joined = table.concat(line, " ")
    grid[#grid + 1] = joined
end
for i, l in grid do print(i, l) end
