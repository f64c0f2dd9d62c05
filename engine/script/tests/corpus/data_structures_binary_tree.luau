local function insert(node, v)
    if not node then return {v = v} end
    if v < node.v then node.l = insert(node.l, v) else node.r = insert(node.r, v) end
    return node
end
local function walk(node, out)
    if not node then return out end
    walk(node.l, out)
    out[#out + 1] = node.v
    return walk(node.r, out)
end
local function height(node) return if node then 1 + math.max(height(node.l), height(node.r)) else 0 end
local root
for _, v in {50, 30, 70, 20, 40, 60, 80, 35, 45, 65} do root = insert(root, v) end
print(table.concat(walk(root, {}), " "), height(root))
