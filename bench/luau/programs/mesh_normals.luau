-- Smooth normals of a height-field mesh: vectors kept in arrays, face normals by cross products
-- added into each corner's vertex, then normalised.
local SIZE = 48
local positions: {vector} = {}
local indices: {number} = {}

local function index(x: number, z: number): number
    return z * SIZE + x + 1
end

for z = 0, SIZE - 1 do
    for x = 0, SIZE - 1 do
        local h = math.sin(x * 0.3) * math.cos(z * 0.2) * 2
        positions[index(x, z)] = vector.create(x, h, z)
    end
end
for z = 0, SIZE - 2 do
    for x = 0, SIZE - 2 do
        local a, b, c, d = index(x, z), index(x + 1, z), index(x, z + 1), index(x + 1, z + 1)
        table.insert(indices, a); table.insert(indices, c); table.insert(indices, b)
        table.insert(indices, b); table.insert(indices, c); table.insert(indices, d)
    end
end

local checksum = 0
for frame = 1, 400 do
    local wave = frame * 0.05
    for i, p in positions do
        positions[i] = vector.create(p.x, math.sin(p.x * 0.3 + wave) * math.cos(p.z * 0.2) * 2, p.z)
    end
    local normals: {vector} = table.create(#positions, vector.zero)
    for i = 1, #indices, 3 do
        local ia, ib, ic = indices[i], indices[i + 1], indices[i + 2]
        local pa, pb, pc = positions[ia], positions[ib], positions[ic]
        local n = vector.cross(pb - pa, pc - pa)
        normals[ia] += n
        normals[ib] += n
        normals[ic] += n
    end
    for i, n in normals do
        local unit = vector.normalize(n)
        checksum += unit.y + unit.x * 0.5 - unit.z * 0.25
    end
end
print(string.format("%.3f", checksum))
