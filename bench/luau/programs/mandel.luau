-- The Mandelbrot set drawn into rows of characters.
local W, H, ITER = 640, 400, 300
local rows = {}
local inside = 0
for y = 0, H - 1 do
    local ci = (y / H) * 2.4 - 1.2
    local row = table.create(W, " ")
    for x = 0, W - 1 do
        local cr = (x / W) * 3.2 - 2.2
        local zr, zi = 0.0, 0.0
        local n = 0
        while n < ITER do
            local zr2, zi2 = zr * zr, zi * zi
            if zr2 + zi2 > 4 then break end
            zi = 2 * zr * zi + ci
            zr = zr2 - zi2 + cr
            n += 1
        end
        if n == ITER then
            inside += 1
            row[x + 1] = "#"
        else
            row[x + 1] = string.sub(" .:-=+*%@", n % 9 + 1, n % 9 + 1)
        end
    end
    rows[y + 1] = table.concat(row)
end
local checksum = 0
for i, row in rows do
    for j = 1, #row, 17 do
        checksum = (checksum * 31 + string.byte(row, j) + i) % 1000003
    end
end
print(inside, checksum)
