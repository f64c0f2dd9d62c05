local count = 0
local function inc(n) count += n; return count end
inc(2) inc(3)
print(count)
total = 1
for i = 1, 4 do total *= i end
print(total)
