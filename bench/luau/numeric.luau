-- Numeric loops: Mandelbrot set, fixed-point recursion and an integer mixing loop.
local function mandelbrot(size: number): number
    local inside = 0
    for y = 0, size - 1 do
        local ci = 2 * y / size - 1
        for x = 0, size - 1 do
            local cr = 2.5 * x / size - 2
            local zr, zi = 0.0, 0.0
            local escaped = false
            for _ = 1, 50 do
                local zr2, zi2 = zr * zr, zi * zi
                if zr2 + zi2 > 4 then
                    escaped = true
                    break
                end
                zi = 2 * zr * zi + ci
                zr = zr2 - zi2 + cr
            end
            if not escaped then
                inside += 1
            end
        end
    end
    return inside
end
local function fib(n: number): number
    if n < 2 then return n end
    return fib(n - 1) + fib(n - 2)
end
local function mix(n: number): number
    local h = 0
    for i = 1, n do
        h = (h * 31 + i) % 1000003
        if h % 3 == 0 then
            h //= 3
        end
    end
    return h
end
print(mandelbrot(400), fib(29), mix(6000000))
