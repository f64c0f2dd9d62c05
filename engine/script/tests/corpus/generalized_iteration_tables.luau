local list = {"a", "b", "c"}
for i, v in list do print(i, v) end
local map = {x = 1}
for k, v in map do print(k, v) end
local mixed = {10, 20, 30}
local sum = 0
for _, v in mixed do sum += v end
print(sum)
