local grid = {}
for r = 1, 3 do grid[r] = {0, 0, 0} end
for r = 1, 3 do
    for c = 1, 3 do
        grid[r][c] += r * c
        grid[(r % 3) + 1][c] -= 1
    end
end
for r = 1, 3 do print(table.concat(grid[r], " ")) end
