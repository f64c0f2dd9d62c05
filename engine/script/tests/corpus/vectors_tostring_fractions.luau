-- vectors hold floats: each component prints as the number a script reads from it
local v = vector.create(0.1, -2.7, 1e-7)
print(v)
print(tostring(vector.create(1 / 3, 0.5, 16777217)))
print(`{vector.create(0.25, 1e30, -0)}`, v.x == 0.1, v.x)
