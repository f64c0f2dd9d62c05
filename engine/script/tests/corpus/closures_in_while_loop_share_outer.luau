local counters = {}
local shared = 0
local n = 0
while n < 4 do
    n += 1
    local own = n * 100
    counters[n] = function()
        shared += 1
        own += 1
        return own, shared
    end
end
print(counters[1]())
print(counters[1]())
print(counters[3]())
print(counters[4]())
