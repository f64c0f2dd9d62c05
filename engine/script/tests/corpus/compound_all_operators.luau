local x = 10
x += 5 print(x)
x -= 3 print(x)
x *= 4 print(x)
x /= 8 print(x)
x //= 2 print(x)
x %= 2 print(x)
x = 3
x ^= 3 print(x)
local s = "a"
s ..= "b" s ..= 1 print(s)
local t = {n = 1, list = {1, 2}}
t.n += 1 t.list[2] *= 10 t["n"] ..= "!"
print(t.n, t.list[2])
