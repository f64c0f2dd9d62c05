-- Equal vectors are one table key: lookups, assignments, raw access, traversal and
-- table.find compare vectors by value, -0 equal to 0; a key with a NaN component is
-- refused on assignment and finds nothing on lookup.
local t = {}
t[vector.create(1, 2, 3)] = "hit"
print(t[vector.create(1, 2, 3)], rawget(t, vector.create(1, 2, 3)), t[vector.create(1, 2, 4)])

-- -0 and 0 are one key; the key first stored stays.
local z = {}
z[vector.create(-0, 0, 0)] = "first"
z[vector.create(0, -0, 0)] = "second"
for k, v in z do print(v, 1 / k.x, 1 / k.y) end
print(z[vector.create(0, 0, -0)])

-- NaN components.
local n = {}
print(pcall(function() n[vector.create(0/0, 1, 2)] = 1 end))
print(n[vector.create(0/0, 1, 2)], rawget(n, vector.create(1, 0/0, 2)))
print(pcall(rawset, n, vector.create(1, 2, 0/0), 1))
print(next(n))

-- A key that is present by value takes the assignment; __newindex and __index see only the
-- absent ones.
local calls = 0
local p = setmetatable({}, {
    __newindex = function(self, k, v) calls += 1 rawset(self, k, v) end,
    __index = function(self, k) return "missing" end,
})
p[vector.create(1, 1, 1)] = 1
p[vector.create(1, 1, 1)] = 2
print(calls, p[vector.create(1, 1, 1)], p[vector.create(2, 2, 2)], rawget(p, vector.create(2, 2, 2)))

-- Constructors assign in order.
local c = {[vector.create(1, 1, 1)] = "a", [vector.create(1, 1, 1)] = "b", [1] = "one"}
local keys = 0
for _ in c do keys += 1 end
print(keys, c[vector.create(1, 1, 1)], c[1])

-- A grid of many vectors (the table grows and rehashes), read back with new vectors.
local grid = {}
for x = 1, 30 do
    for y = 1, 30 do
        grid[vector.create(x, y, 0)] = x * 100 + y
    end
end
local count, sum = 0, 0
for k, v in pairs(grid) do
    count += 1
    sum += v
end
local hits = 0
for x = 1, 30 do
    for y = 1, 30 do
        if grid[vector.create(x, y, 0)] == x * 100 + y then hits += 1 end
    end
end
print(count, sum, hits)

-- A visited set: -0 components land on the same keys.
local visited = {}
for i = 1, 300 do
    local key = vector.create(i % 7, 0, -(i % 3 * 0))
    visited[key] = (visited[vector.create(i % 7, 0, 0)] or 0) + 1
end
local distinct, total = 0, 0
for _, v in visited do
    distinct += 1
    total += v
end
print(distinct, total)

-- Changing and clearing present keys with equal vectors during a traversal.
for k, v in pairs(visited) do
    if k.x % 2 == 0 then
        visited[vector.create(k.x, k.y, k.z)] = nil
    else
        visited[vector.create(k.x, k.y, k.z)] = v * 2
    end
end
distinct, total = 0, 0
for k, v in next, visited do
    distinct += 1
    total += v
end
print(distinct, total, visited[vector.create(2, 0, 0)], visited[vector.create(3, 0, 0)])

-- next finds its place by value.
local one = {[vector.create(3, 3, 3)] = "only"}
print(next(one, vector.create(3, 3, 3)))

-- Raw access in a loop.
local r = {}
for i = 1, 300 do rawset(r, vector.create(i % 10, 1, 1), i) end
local rawSum = 0
for i = 0, 9 do rawSum += rawget(r, vector.create(i, 1, 1)) end
print(rawSum)

-- Refused keys in a loop leave the table as it was.
local refused, g = 0, {}
for i = 1, 300 do
    local ok = pcall(function() g[vector.create(if i % 2 == 0 then 0/0 else i, 0, 0)] = i end)
    if not ok then refused += 1 end
end
local kept = 0
for _ in g do kept += 1 end
print(refused, kept, g[vector.create(299, 0, 0)])

-- table.find and rawequal compare vectors by value.
local list = {vector.create(1, 0, 0), vector.create(0, 1, 0), vector.create(0, 0, 1)}
print(table.find(list, vector.create(0, 1, 0)), table.find(list, vector.create(0, -0, 1)), table.find(list, vector.create(2, 0, 0)))
print(rawequal(vector.create(1, 2, 3), vector.create(1, 2, 3)), rawequal(vector.create(0, 0, 0), vector.create(-0, 0, 0)),
    rawequal(vector.create(0/0, 0, 0), vector.create(0/0, 0, 0)))

-- Vectors are values: weak tables never drop them.
local weakKeys = setmetatable({}, {__mode = "k"})
local weakValues = setmetatable({}, {__mode = "v"})
for i = 1, 50 do
    weakKeys[vector.create(i, 0, 0)] = i
    weakValues[i] = vector.create(0, i, 0)
end
collectgarbage("collect")
local wk, wv = 0, 0
for _ in pairs(weakKeys) do wk += 1 end
for _ in pairs(weakValues) do wv += 1 end
print(wk, wv, weakKeys[vector.create(7, 0, 0)], weakValues[7])
