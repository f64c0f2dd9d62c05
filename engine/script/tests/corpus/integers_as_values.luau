-- Integers as keys, in sorting and in text, with the errors that operators raise on them.
local seen = {}
for i = 1, 300 do
    local k = integer.create(i % 17)
    seen[k] = (seen[k] or 0) + 1
end
local keys = {}
for k in pairs(seen) do table.insert(keys, k) end
table.sort(keys, integer.lt)
local parts = {}
for _, k in keys do table.insert(parts, `{k}={seen[k]}`) end
print(table.concat(parts, " "))

local big = {}
for i = 1, 200 do
    big[integer.add(integer.maxsigned, integer.create(-i))] = i
end
print(big[integer.fromstring("9223372036854775806")], big[integer.sub(integer.maxsigned, 200i)], big[integer.maxsigned])

local n = 0
for i = 1, 500 do
    local a = integer.create(i)
    if a == integer.fromstring(tostring(i)) and a ~= i then n += 1 end
end
print("equal", n)

local texts = {}
for _, v in {0i, -1i, 255i, integer.minsigned, integer.maxsigned} do
    table.insert(texts, string.format("%d:%x:%o", v, v, v))
end
print(table.concat(texts, " "))

local lo, hi = integer.create(-5), 5i
local clamped = {}
for i = -8, 8 do
    table.insert(clamped, tostring(integer.clamp(integer.create(i), lo, hi)))
end
print(table.concat(clamped, ","))

for _, f in {
    function() return 1i + 1i end,
    function() return 1i < 2 end,
    function() return #1i end,
    function() return integer.div(1i, 0i) end,
    function() return integer.add(1i, 1) end,
    function() return integer.fromstring("12", 40) end,
} do
    print(pcall(f))
end
print(typeof(1i), type(-1i), integer.fromstring("zz"), integer.create(0.5))
