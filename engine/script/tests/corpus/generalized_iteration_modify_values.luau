local t = {1, 2, 3, 4}
for i, v in t do t[i] = v * v end
print(table.concat(t, " "))
local counts = {a = 0, b = 0}
for k in counts do counts[k] = #k end
print(counts.a, counts.b)
