-- continue in do block in a for pairs loop
local list = {}
for k = 1, 12 do list[k] = k end
local total = 0
local names = {}
local callbacks = {}
local counts = {0, 0, 0}
for _, i in pairs(list) do
    do
        local skip = i % 4 == 0
        if skip then continue end
    end
    local kept = i
    total += kept
end
print("total", total)
print("names", table.concat(names, ","))
local sum = 0
for _, f in callbacks do sum += f() end
print("callbacks", #callbacks, sum)
print("counts", counts[1], counts[2], counts[3])
