-- Closures: counters and adders made per item, higher-order map/filter/reduce, callbacks.
local function map(t: {number}, f: (number) -> number): {number}
    local out = table.create(#t)
    for i = 1, #t do
        out[i] = f(t[i])
    end
    return out
end
local function filter(t: {number}, f: (number) -> boolean): {number}
    local out = {}
    for i = 1, #t do
        local v = t[i]
        if f(v) then
            out[#out + 1] = v
        end
    end
    return out
end
local function reduce(t: {number}, f: (number, number) -> number, init: number): number
    local acc = init
    for i = 1, #t do
        acc = f(acc, t[i])
    end
    return acc
end
local function makeCounter()
    local n = 0
    return function(by: number): number
        n += by
        return n
    end
end
local data: {number} = {}
for i = 1, 1000 do
    data[i] = i
end
local total = 0
for round = 1, 6000 do
    local k = round % 7
    local scaled = map(data, function(v) return v * k + round end)
    local odd = filter(scaled, function(v) return v % 2 == 1 end)
    total += reduce(odd, function(a, b) return a + b end, 0) % 100003
    local counter = makeCounter()
    for i = 1, 200 do
        counter(i)
    end
    total += counter(0)
end
print(total)
