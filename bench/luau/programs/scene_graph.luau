-- A scene graph of nodes with parent links, child lists, property change signals made of
-- closures, and world transforms recomputed down the tree.
local Node = {}
Node.__index = Node

function Node.new(name: string, parent)
    local self = setmetatable({
        name = name, parent = parent, children = {}, x = 0, y = 0, angle = 0,
        wx = 0, wy = 0, wangle = 0, listeners = {},
    }, Node)
    if parent then table.insert(parent.children, self) end
    return self
end

function Node:onChanged(fn: (any, string) -> ())
    table.insert(self.listeners, fn)
end

function Node:set(key: string, value: number)
    self[key] = value
    for _, fn in self.listeners do
        fn(self, key)
    end
end

function Node:update()
    local p = self.parent
    if p then
        local c, s = math.cos(p.wangle), math.sin(p.wangle)
        self.wx = p.wx + self.x * c - self.y * s
        self.wy = p.wy + self.x * s + self.y * c
        self.wangle = p.wangle + self.angle
    else
        self.wx, self.wy, self.wangle = self.x, self.y, self.angle
    end
    for _, child in self.children do
        child:update()
    end
end

local root = Node.new("root", nil)
local all = { root }
local changes = 0
local function build(parent, depth: number)
    if depth == 0 then return end
    for i = 1, 4 do
        local node = Node.new(parent.name .. "/" .. i, parent)
        node.x, node.y = i, depth
        node:onChanged(function(n, key)
            changes += 1
        end)
        table.insert(all, node)
        build(node, depth - 1)
    end
end
build(root, 5)

local sum = 0
for frame = 1, 1200 do
    for i = 2, #all, 7 do
        all[i]:set("angle", (frame * i) % 360 * 0.01)
    end
    root:update()
    for i = 1, #all, 11 do
        sum += all[i].wx * 0.001 + all[i].wy * 0.002
    end
end
print(#all, changes, string.format("%.3f", sum))
