-- Conway's game of life on a wrapping grid of numbers, two generations swapped each step.
local W, H = 128, 96
local cells = table.create(W * H, 0)
local next = table.create(W * H, 0)
local seed = 4242
for i = 1, W * H do
    seed = (seed * 1103515245 + 12345) % 2147483648
    cells[i] = if seed % 5 < 2 then 1 else 0
end

for _ = 1, 200 do
    for y = 0, H - 1 do
        local up, down = ((y - 1) % H) * W, ((y + 1) % H) * W
        local row = y * W
        for x = 0, W - 1 do
            local left, right = (x - 1) % W, (x + 1) % W
            local n = cells[up + left + 1] + cells[up + x + 1] + cells[up + right + 1]
                + cells[row + left + 1] + cells[row + right + 1]
                + cells[down + left + 1] + cells[down + x + 1] + cells[down + right + 1]
            local alive = cells[row + x + 1]
            next[row + x + 1] = if n == 3 or (n == 2 and alive == 1) then 1 else 0
        end
    end
    cells, next = next, cells
end
local count = 0
for i = 1, W * H do count += cells[i] end
print(count)
