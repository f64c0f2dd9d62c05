-- Plain resume/yield round trips: a counter thread handing values back and forth.
local co = coroutine.create(function(a: number)
    local sum = 0
    while true do
        sum += a
        a = coroutine.yield(sum)
    end
end)

local last = 0
for i = 1, 3000000 do
    local _, value = coroutine.resume(co, i % 13)
    last = value
end

local gen = coroutine.wrap(function()
    for i = 1, 3000000 do
        coroutine.yield(i)
    end
end)
local total = 0
for _ = 1, 3000000 do
    total += gen()
end
print(last, total)
