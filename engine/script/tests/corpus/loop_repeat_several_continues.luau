-- continue several continues in a repeat loop
local list = {}
for k = 1, 12 do list[k] = k end
local total = 0
local names = {}
local callbacks = {}
local counts = {0, 0, 0}
local n = 0
repeat
    n += 1
    local i = n
    if i == 1 then continue end
    local a = i + 1
    if a == 4 then continue end
    local b = a * 2
    if b > 20 then continue end
    local c = b - 1
    total += c
until n >= 12
print("total", total)
print("names", table.concat(names, ","))
local sum = 0
for _, f in callbacks do sum += f() end
print("callbacks", #callbacks, sum)
print("counts", counts[1], counts[2], counts[3])
