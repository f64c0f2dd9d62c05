-- Primes by a chain of generator filters built on coroutine.wrap and yield.
local function numbers(from: number)
    return coroutine.wrap(function()
        local n = from
        while true do
            coroutine.yield(n)
            n += 1
        end
    end)
end

local function filter(prime: number, source: () -> number)
    return coroutine.wrap(function()
        while true do
            local n = source()
            if n % prime ~= 0 then
                coroutine.yield(n)
            end
        end
    end)
end

local function primes(count: number): {number}
    local found = {}
    local source = numbers(2)
    for _ = 1, count do
        local p = source()
        table.insert(found, p)
        source = filter(p, source)
    end
    return found
end

local total = 0
for round = 1, 120 do
    local list = primes(150)
    total += list[#list] + round
end
print(total)
