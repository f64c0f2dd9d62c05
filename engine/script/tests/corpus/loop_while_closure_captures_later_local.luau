-- continue closure captures later local in a while loop
local list = {}
for k = 1, 12 do list[k] = k end
local total = 0
local names = {}
local callbacks = {}
local counts = {0, 0, 0}
local n = 0
while n < 12 do
    n += 1
    local i = n
    if i % 2 == 0 then continue end
    local captured = i * 3
    callbacks[#callbacks + 1] = function()
        return captured
    end
end
print("total", total)
print("names", table.concat(names, ","))
local sum = 0
for _, f in callbacks do sum += f() end
print("callbacks", #callbacks, sum)
print("counts", counts[1], counts[2], counts[3])
