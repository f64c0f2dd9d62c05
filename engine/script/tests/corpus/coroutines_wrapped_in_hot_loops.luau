-- Generators made in a hot loop, each resumed to its end and once more, some failing on the way;
-- and a chain of wrapped generators, each calling the one before it.
local lines = {}
for i = 1, 300 do
    local g = coroutine.wrap(function(x)
        local y = coroutine.yield(x + 1)
        if y % 7 == 0 then
            error("bad " .. y)
        end
        return y * 2
    end)
    local a = g(i)
    local ok, b = pcall(g, a)
    local ok2, c = pcall(g)
    if i % 60 == 0 or not ok then
        table.insert(lines, string.format("%d %s %s %s %s", a, tostring(ok), tostring(b), tostring(ok2), tostring(c)))
    end
end
print(table.concat(lines, "\n"))

local function counter(from)
    return coroutine.wrap(function()
        local n = from
        while true do
            coroutine.yield(n)
            n += 1
        end
    end)
end
local function plusOne(source)
    return coroutine.wrap(function()
        while true do
            coroutine.yield(source() + 1)
        end
    end)
end
local chain = counter(0)
for _ = 1, 40 do
    chain = plusOne(chain)
end
local sum = 0
for _ = 1, 200 do
    sum += chain()
end
print(sum)
