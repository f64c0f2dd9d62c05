-- continue before local function in a for ipairs loop
local list = {}
for k = 1, 12 do list[k] = k end
local total = 0
local names = {}
local callbacks = {}
local counts = {0, 0, 0}
for _, i in ipairs(list) do
    if i == 5 then continue end
    local function scale(x)
        return x * 10 + i
    end
    total += scale(1)
end
print("total", total)
print("names", table.concat(names, ","))
local sum = 0
for _, f in callbacks do sum += f() end
print("callbacks", #callbacks, sum)
print("counts", counts[1], counts[2], counts[3])
