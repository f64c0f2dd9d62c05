-- 4x4 transform objects with metatable operators: a skeleton of bones posed each frame, each
-- bone's world matrix the product of its parent's and its own.
local Mat = {}
Mat.__index = Mat

local function new(m: {number})
    return setmetatable(m, Mat)
end

function Mat.identity()
    return new({ 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 })
end

function Mat.translation(x: number, y: number, z: number)
    return new({ 1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1 })
end

function Mat.rotationY(t: number)
    local c, s = math.cos(t), math.sin(t)
    return new({ c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1 })
end

Mat.__mul = function(a, b)
    local r = table.create(16, 0)
    for i = 0, 3 do
        local a1, a2, a3, a4 = a[i * 4 + 1], a[i * 4 + 2], a[i * 4 + 3], a[i * 4 + 4]
        for j = 1, 4 do
            r[i * 4 + j] = a1 * b[j] + a2 * b[4 + j] + a3 * b[8 + j] + a4 * b[12 + j]
        end
    end
    return new(r)
end

function Mat:apply(x: number, y: number, z: number): (number, number, number)
    return self[1] * x + self[2] * y + self[3] * z + self[4],
        self[5] * x + self[6] * y + self[7] * z + self[8],
        self[9] * x + self[10] * y + self[11] * z + self[12]
end

local bones = {}
for i = 1, 60 do
    bones[i] = { parent = if i == 1 then 0 else (i - 1) // 2 + (i % 3 == 0 and 1 or 0), length = 1 + i % 4 * 0.25 }
    if bones[i].parent >= i then bones[i].parent = i - 1 end
end

local sx, sy, sz = 0, 0, 0
for frame = 1, 1500 do
    local world = {}
    for i, bone in bones do
        local pose = Mat.translation(0, bone.length, 0) * Mat.rotationY(math.sin(frame * 0.02 + i) * 0.5)
        world[i] = if bone.parent == 0 then pose else world[bone.parent] * pose
    end
    for _, m in world do
        local x, y, z = m:apply(0.1, 0.2, 0.3)
        sx += x
        sy += y
        sz += z
    end
end
print(string.format("%.3f %.3f %.3f", sx, sy, sz))
