-- continue continue in elseif in a for next loop
local list = {}
for k = 1, 12 do list[k] = k end
local total = 0
local names = {}
local callbacks = {}
local counts = {0, 0, 0}
for _, i in next, list do
    local kind
    if i < 3 then
        kind = "small"
    elseif i % 5 == 0 then
        continue
    elseif i < 8 then
        kind = "medium"
    else
        kind = "large"
    end
    local tagged = kind .. i
    names[#names + 1] = tagged
    total += #tagged
end
print("total", total)
print("names", table.concat(names, ","))
local sum = 0
for _, f in callbacks do sum += f() end
print("callbacks", #callbacks, sum)
print("counts", counts[1], counts[2], counts[3])
