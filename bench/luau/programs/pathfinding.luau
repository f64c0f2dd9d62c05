-- A* over a grid map with a binary heap of open nodes, as an NPC's path search runs.
local W, H = 120, 120
local walls = table.create(W * H, false)
local seed = 99
local function random(): number
    seed = (seed * 48271) % 2147483647
    return seed / 2147483647
end
for i = 1, W * H do
    walls[i] = random() < 0.28
end

local Heap = {}
Heap.__index = Heap
function Heap.new() return setmetatable({ items = {}, keys = {}, size = 0 }, Heap) end
function Heap:push(item: number, key: number)
    local size = self.size + 1
    self.size = size
    local items, keys = self.items, self.keys
    local i = size
    while i > 1 do
        local parent = i // 2
        if keys[parent] <= key then break end
        items[i], keys[i] = items[parent], keys[parent]
        i = parent
    end
    items[i], keys[i] = item, key
end
function Heap:pop(): number
    local items, keys = self.items, self.keys
    local top = items[1]
    local size = self.size
    local lastItem, lastKey = items[size], keys[size]
    items[size], keys[size] = nil, nil
    size -= 1
    self.size = size
    local i = 1
    while true do
        local child = i * 2
        if child > size then break end
        if child < size and keys[child + 1] < keys[child] then child += 1 end
        if keys[child] >= lastKey then break end
        items[i], keys[i] = items[child], keys[child]
        i = child
    end
    if size > 0 then items[i], keys[i] = lastItem, lastKey end
    return top
end

local function findPath(sx: number, sy: number, tx: number, ty: number): number
    local start, goal = sy * W + sx + 1, ty * W + tx + 1
    walls[start], walls[goal] = false, false
    local cost = { [start] = 0 }
    local closed = {}
    local open = Heap.new()
    open:push(start, 0)
    while open.size > 0 do
        local cur = open:pop()
        if cur == goal then return cost[cur] end
        if not closed[cur] then
            closed[cur] = true
            local cx, cy = (cur - 1) % W, (cur - 1) // W
            for _, d in { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } } do
                local nx, ny = cx + d[1], cy + d[2]
                if nx >= 0 and nx < W and ny >= 0 and ny < H then
                    local nxt = ny * W + nx + 1
                    if not walls[nxt] and not closed[nxt] then
                        local c = cost[cur] + 1
                        if cost[nxt] == nil or c < cost[nxt] then
                            cost[nxt] = c
                            open:push(nxt, c + math.abs(tx - nx) + math.abs(ty - ny))
                        end
                    end
                end
            end
        end
    end
    return -1
end

local total = 0
for i = 1, 300 do
    local sx, sy = (i * 7) % W, (i * 13) % H
    local tx, ty = (i * 31 + 50) % W, (i * 17 + 60) % H
    total += findPath(sx, sy, tx, ty)
end
print(total)
