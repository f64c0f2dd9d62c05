-- A quadtree of tables with metatable methods and closures for queries: insert moving points each
-- frame and count neighbours.
local Quad = {}
Quad.__index = Quad

local CAPACITY = 6

function Quad.new(x: number, y: number, size: number)
    return setmetatable({ x = x, y = y, size = size, points = {}, children = nil }, Quad)
end

function Quad:contains(px: number, py: number): boolean
    return px >= self.x and px < self.x + self.size and py >= self.y and py < self.y + self.size
end

function Quad:split()
    local h = self.size / 2
    self.children = {
        Quad.new(self.x, self.y, h), Quad.new(self.x + h, self.y, h),
        Quad.new(self.x, self.y + h, h), Quad.new(self.x + h, self.y + h, h),
    }
    for _, p in self.points do
        self:insertChild(p)
    end
    self.points = {}
end

function Quad:insertChild(p)
    for _, child in self.children do
        if child:contains(p.x, p.y) then
            child:insert(p)
            return
        end
    end
end

function Quad:insert(p)
    if self.children then
        self:insertChild(p)
    elseif #self.points < CAPACITY or self.size < 1 then
        table.insert(self.points, p)
    else
        table.insert(self.points, p)
        self:split()
    end
end

function Quad:query(x0: number, y0: number, x1: number, y1: number, visit: (any) -> ())
    if x1 < self.x or y1 < self.y or x0 >= self.x + self.size or y0 >= self.y + self.size then
        return
    end
    if self.children then
        for _, child in self.children do
            child:query(x0, y0, x1, y1, visit)
        end
    else
        for _, p in self.points do
            if p.x >= x0 and p.x <= x1 and p.y >= y0 and p.y <= y1 then
                visit(p)
            end
        end
    end
end

local points = {}
local seed = 12345
local function random(): number
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed / 2147483648
end
for i = 1, 2000 do
    points[i] = { x = random() * 1000, y = random() * 1000, vx = random() * 4 - 2, vy = random() * 4 - 2, near = 0 }
end

local total = 0
for frame = 1, 30 do
    local tree = Quad.new(0, 0, 1024)
    for _, p in points do
        p.x = (p.x + p.vx) % 1000
        p.y = (p.y + p.vy) % 1000
        tree:insert(p)
    end
    for _, p in points do
        local count = 0
        tree:query(p.x - 20, p.y - 20, p.x + 20, p.y + 20, function(other)
            if other ~= p then count += 1 end
        end)
        p.near = count
        total += count
    end
end
print(total)
