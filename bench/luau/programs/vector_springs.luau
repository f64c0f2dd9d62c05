-- A cloth of points joined by springs: vector maths over arrays of points and links.
local W, H = 24, 24
local pos: {vector} = {}
local old: {vector} = {}
local pinned: {boolean} = {}
local links = {}

for y = 0, H - 1 do
    for x = 0, W - 1 do
        local i = y * W + x + 1
        pos[i] = vector.create(x * 0.5, 10, y * 0.5)
        old[i] = pos[i]
        pinned[i] = y == 0 and (x % 6 == 0)
        if x > 0 then table.insert(links, { a = i - 1, b = i, rest = 0.5 }) end
        if y > 0 then table.insert(links, { a = i - W, b = i, rest = 0.5 }) end
    end
end

local gravity = vector.create(0, -9.8, 0)
local wind = vector.create(0.3, 0, 0.1)
local dt = 1 / 60
for step = 1, 1200 do
    local gust = wind * math.sin(step * 0.05)
    for i = 1, #pos do
        if not pinned[i] then
            local p = pos[i]
            local v = (p - old[i]) * 0.99
            old[i] = p
            pos[i] = p + v + (gravity + gust) * (dt * dt)
        end
    end
    for _ = 1, 3 do
        for _, link in links do
            local pa, pb = pos[link.a], pos[link.b]
            local delta = pb - pa
            local len = vector.magnitude(delta)
            if len > 0 then
                local push = delta * ((len - link.rest) / len * 0.5)
                if not pinned[link.a] then pos[link.a] = pa + push end
                if not pinned[link.b] then pos[link.b] = pb - push end
            end
        end
    end
end

local sum = vector.zero
for _, p in pos do
    sum += p
end
print(string.format("%.3f %.3f %.3f", sum.x, sum.y, sum.z))
