-- A -0 key is the same key as 0 and keeps the sign it was first stored with.
local t = {}
t[-0] = "a"
for k, v in pairs(t) do print(1 / k, v) end
print(t[0], t[-0], rawget(t, 0), rawget(t, -0))
t[0] = "b"
for k, v in next, t do print(1 / k, v) end
local u = {}
u[0] = "x"
u[-0] = "y"
for k, v in pairs(u) do print(1 / k, v) end
local r = {}
rawset(r, -0, 1)
print(1 / next(r), r[0])

-- In loops long enough to be compiled: keys read from a table, lookups with a constant 0.
local zeros = {0, -0}
local negative, found, entries = 0, 0, 0
for i = 1, 300 do
    local m = {}
    m[zeros[i % 2 + 1]] = i
    m[zeros[(i + 1) % 2 + 1]] = -i
    if m[0] == -i then found += 1 end
    local k = next(m)
    if 1 / k < 0 then negative += 1 end
    for _ in m do entries += 1 end
end
print(negative, found, entries)

-- A lookup with a constant 0, compiled while no such key was there, finds a -0 key stored later.
local keys = {}
for i = 1, 300 do keys[i] = if i < 250 then i + 0.5 else -(i - i) end
local late = {}
local lateHits = 0
for i = 1, 300 do
    late[keys[i]] = true
    if late[0] then lateHits += 1 end
end
print(lateHits, 1 / keys[300])
