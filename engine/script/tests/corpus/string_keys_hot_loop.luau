local fields = {"alpha", "beta", "gamma", "delta"}
local obj = {alpha = 1, beta = 2, gamma = 3, delta = 4}
local total = 0
for i = 1, 500 do
    local f = fields[i % 4 + 1]
    obj[f] += 1
    total += obj[f]
end
print(total, obj.alpha, obj.delta)
