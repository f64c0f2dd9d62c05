-- continue continue then break in a for step loop
local list = {}
for k = 1, 12 do list[k] = k end
local total = 0
local names = {}
local callbacks = {}
local counts = {0, 0, 0}
for i = 20, 1, -3 do
    if i % 2 == 0 then continue end
    local odd = i
    if odd > 9 then break end
    total += odd
end
print("total", total)
print("names", table.concat(names, ","))
local sum = 0
for _, f in callbacks do sum += f() end
print("callbacks", #callbacks, sum)
print("counts", counts[1], counts[2], counts[3])
