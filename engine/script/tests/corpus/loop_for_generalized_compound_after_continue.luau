-- continue compound after continue in a for generalized loop
local list = {}
for k = 1, 12 do list[k] = k end
local total = 0
local names = {}
local callbacks = {}
local counts = {0, 0, 0}
for _, i in list do
    if i == 6 then continue end
    local slot = (i % 3) + 1
    counts[slot] += 1
    counts[slot] *= 2
    total += counts[slot]
end
print("total", total)
print("names", table.concat(names, ","))
local sum = 0
for _, f in callbacks do sum += f() end
print("callbacks", #callbacks, sum)
print("counts", counts[1], counts[2], counts[3])
