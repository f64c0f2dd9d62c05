-- Tables keyed by position vectors, as a voxel or grid game keeps its blocks, visited cells and
-- placements: cellular steps that read each cell's neighbours through vectors made on the spot,
-- a flood fill with a visited set, and a placement map counted and cleared through keys kept in a
-- list.
local N = 48
local seed = 7
local function random(): number
    seed = (seed * 48271) % 2147483647
    return seed / 2147483647
end

-- A plane of blocks: each step a cell takes the majority of its four neighbours and itself.
local blocks = {}
for x = 0, N - 1 do
    for z = 0, N - 1 do
        blocks[vector.create(x, 0, z)] = if random() < 0.45 then 1 else 0
    end
end
local function at(x: number, z: number): number
    return blocks[vector.create(x % N, 0, z % N)]
end
for step = 1, 80 do
    local nextBlocks = {}
    for x = 0, N - 1 do
        for z = 0, N - 1 do
            local sum = at(x, z) + at(x + 1, z) + at(x - 1, z) + at(x, z + 1) + at(x, z - 1)
            nextBlocks[vector.create(x, 0, z)] = if sum >= 3 then 1 else 0
        end
    end
    blocks = nextBlocks
end
local solid = 0
for _, b in blocks do
    solid += b
end

-- Flood fill of the open cells from each corner, a visited set keyed by vectors.
local directions = { vector.create(1, 0, 0), vector.create(-1, 0, 0), vector.create(0, 0, 1), vector.create(0, 0, -1) }
local reached = 0
for _, start in { vector.create(0, 0, 0), vector.create(N - 1, 0, N - 1), vector.create(0, 0, N - 1) } do
    for round = 1, 40 do
        local visited = { [start] = true }
        local queue, head = { start }, 1
        while head <= #queue do
            local p = queue[head]
            head += 1
            for _, d in directions do
                local q = p + d
                if q.x >= 0 and q.x < N and q.z >= 0 and q.z < N and not visited[q] and blocks[q] == 0 then
                    visited[q] = true
                    queue[#queue + 1] = q
                end
            end
        end
        reached += #queue
    end
end

-- Placements: counts kept per position, added to and cleared through a list of keys.
local keys = {}
for i = 1, 400 do
    keys[i] = vector.create(math.floor(random() * 40), math.floor(random() * 4), math.floor(random() * 40))
end
local placed = {}
local total = 0
for pass = 1, 3000 do
    for i = 1, #keys do
        local k = keys[i]
        placed[k] = (placed[k] or 0) + 1
    end
    for i = 1, #keys, 3 do
        local k = keys[i]
        total += placed[k] or 0
        if pass % 5 == 0 then placed[k] = nil end
    end
end
local distinct = 0
for _ in placed do
    distinct += 1
end

print(solid, reached, total, distinct)
