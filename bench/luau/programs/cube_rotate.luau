-- Rotating a 3D cube with matrix tables: rotation matrices built each frame, multiplied, applied
-- to the corners and projected to the screen.
local function matmul(a: {{number}}, b: {{number}}): {{number}}
    local r = {}
    for i = 1, 3 do
        local row = {}
        for j = 1, 3 do
            row[j] = a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j]
        end
        r[i] = row
    end
    return r
end

local function rotX(t: number) local c, s = math.cos(t), math.sin(t) return { { 1, 0, 0 }, { 0, c, -s }, { 0, s, c } } end
local function rotY(t: number) local c, s = math.cos(t), math.sin(t) return { { c, 0, s }, { 0, 1, 0 }, { -s, 0, c } } end
local function rotZ(t: number) local c, s = math.cos(t), math.sin(t) return { { c, -s, 0 }, { s, c, 0 }, { 0, 0, 1 } } end

local corners = {}
for x = -1, 1, 2 do
    for y = -1, 1, 2 do
        for z = -1, 1, 2 do
            table.insert(corners, { x, y, z })
        end
    end
end
local edges = {}
for i = 1, 8 do
    for j = i + 1, 8 do
        local a, b = corners[i], corners[j]
        local diff = math.abs(a[1] - b[1]) + math.abs(a[2] - b[2]) + math.abs(a[3] - b[3])
        if diff == 2 then table.insert(edges, { i, j }) end
    end
end

local checksum = 0
for frame = 1, 120000 do
    local t = frame * 0.001
    local m = matmul(matmul(rotX(t), rotY(t * 0.7)), rotZ(t * 0.3))
    local projected = {}
    for i, p in corners do
        local x = m[1][1] * p[1] + m[1][2] * p[2] + m[1][3] * p[3]
        local y = m[2][1] * p[1] + m[2][2] * p[2] + m[2][3] * p[3]
        local z = m[3][1] * p[1] + m[3][2] * p[2] + m[3][3] * p[3] + 5
        projected[i] = { x / z * 200 + 320, y / z * 200 + 240 }
    end
    for _, e in edges do
        local a, b = projected[e[1]], projected[e[2]]
        checksum += math.abs(a[1] - b[1]) + math.abs(a[2] - b[2])
    end
end
print(string.format("%.4f", checksum))
