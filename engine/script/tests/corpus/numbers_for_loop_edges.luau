local n = 0
for i = 1, 3, 0.5 do n += 1 end
print(n)
for i = 10, 1 do print("never") end
for i = 1, 1 do print("once", i) end
for i = 1.5, 3.5 do print(i) end
for i = -1, -3, -1 do print(i) end
local big = 0
for i = 2^52 - 2, 2^52 do big += 1 end
print(big)
