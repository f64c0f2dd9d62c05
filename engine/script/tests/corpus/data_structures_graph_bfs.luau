local edges = {a = {"b", "c"}, b = {"d"}, c = {"d", "e"}, d = {"f"}, e = {"f"}, f = {}}
local function bfs(start, goal)
    local queue, seen, parent = {start}, {[start] = true}, {}
    local head = 1
    while head <= #queue do
        local node = queue[head]
        head += 1
        if node == goal then break end
        for _, nxt in edges[node] do
            if seen[nxt] then continue end
            seen[nxt] = true
            parent[nxt] = node
            queue[#queue + 1] = nxt
        end
    end
    local path, node = {}, goal
    while node do table.insert(path, 1, node); node = parent[node] end
    return table.concat(path, "->")
end
print(bfs("a", "f"))
