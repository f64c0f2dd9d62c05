-- The length operator calls a table's __len and equality calls __eq, an object compared with
-- itself included, in loops long enough to be compiled.

-- __len gets the table and nil; its first result is the length.
local seen = 0
local sized = setmetatable({1, 2, 3}, {__len = function(t, extra)
    seen += 1
    assert(extra == nil)
    return t.size, "ignored"
end})
sized.size = 0
local total = 0
for i = 1, 300 do
    sized.size = i % 7
    total += #sized
end
print("__len", total, seen, rawlen(sized))

-- Tables, strings and a table with __len take turns at one operator.
local mixed = {{1, 2}, "abcd", setmetatable({}, {__len = function() return 10 end}), {}}
total = 0
for i = 1, 300 do
    total += #mixed[i % 4 + 1]
end
print("mixed", total)

-- A metatable gains and loses __len while the loop runs.
local mt = {}
local grows = setmetatable({1, 2, 3, 4}, mt)
total = 0
for i = 1, 300 do
    if i == 100 then mt.__len = function() return 100 end end
    if i == 200 then mt.__len = nil end
    total += #grows
end
print("changed", total)

-- A result that is not a number is refused, also after many good ones.
local answer = 5
local odd = setmetatable({}, {__len = function() return answer end})
local results = {}
for i = 1, 300 do
    if i == 250 then answer = "5" end
    if i == 260 then answer = nil end
    if i == 270 then answer = 2.5 end
    local ok, n = pcall(function() return #odd end)
    if i >= 249 and i <= 250 or i == 260 or i == 270 then table.insert(results, tostring(ok) .. " " .. tostring(n)) end
end
print(table.concat(results, " | "))

-- Read-only tables keep their length, and their own __len.
local frozen = table.freeze({10, 20, 30})
local frozenWithLen = table.freeze(setmetatable({1}, {__len = function() return 42 end}))
total = 0
for i = 1, 300 do
    total += #frozen + #frozenWithLen
end
print("frozen", total, rawlen(frozen), rawlen(frozenWithLen))

-- Library functions read lengths raw.
local lying = setmetatable({1, 2, 3}, {__len = function() return 99 end})
table.insert(lying, 4)
print("raw", #lying, rawlen(lying), table.concat(lying, ","), select("#", table.unpack(lying)))

-- __eq is called for the same object too; rawequal is not.
local calls = 0
local Point = {}
Point.__eq = function(a, b)
    calls += 1
    return a.x == b.x and a ~= nil
end
local p = setmetatable({x = 1}, Point)
local q = setmetatable({x = 1}, Point)
local r = setmetatable({x = 2}, Point)
local counts = {same = 0, equal = 0, different = 0, raw = 0, ne = 0}
for i = 1, 300 do
    if p == p then counts.same += 1 end
    if p == q then counts.equal += 1 end
    if p == r then counts.different += 1 end
    if p ~= p then counts.ne += 1 end
    if rawequal(p, p) then counts.raw += 1 end
end
print("eq", counts.same, counts.equal, counts.different, counts.ne, counts.raw, calls)

-- An __eq that says an object differs from itself, with results of other types.
local verdicts = {false, nil, 0, "", 1}
local pick = 1
local Odd = {__eq = function() return verdicts[pick] end}
local o = setmetatable({}, Odd)
local line = {}
for i = 1, 300 do
    pick = i % 5 + 1
    local same, differs = o == o, o ~= o
    if i <= 5 then table.insert(line, tostring(same) .. "/" .. tostring(differs)) end
end
print("coerced", table.concat(line, " "))

-- Different metamethods: no call, not equal. The same function in two metatables: called.
calls = 0
local shared = function() calls += 1 return true end
local a = setmetatable({}, {__eq = shared})
local b = setmetatable({}, {__eq = shared})
local c = setmetatable({}, {__eq = function() calls += 1 return true end})
local plain = {}
local hits = 0
for i = 1, 300 do
    if a == b then hits += 1 end
    if a == c then hits += 1000 end
    if a == plain or plain == a then hits += 100000 end
    if plain == plain then hits += 0 end
end
print("pairs", hits, calls)

-- __eq removed while the loop runs: identity again.
local Gone = {__eq = function() return false end}
local g = setmetatable({}, Gone)
local equalCount = 0
for i = 1, 300 do
    if i == 150 then Gone.__eq = nil end
    if g == g then equalCount += 1 end
end
print("removed", equalCount)

-- Errors from __eq on the same object, and table.find, which compares with ==.
local Broken = {__eq = function() error("no comparing") end}
local broken = setmetatable({}, Broken)
print(pcall(function() return broken == broken end))
local never = setmetatable({}, {__eq = function() return false end})
print(table.find({never}, never), table.find({1, 2}, 2))
