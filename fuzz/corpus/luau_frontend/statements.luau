local a, b: number, c = 1, 2
local t = {} t.a, t['b'] = 1, 2
x = 1 x += 1 x -= 1 x *= 2 x /= 2 x //= 1 x %= 3 x ^= 2 x ..= 'a'
t[k()] += 1
do local y = 1 end
while false do break end
repeat local z = 1 if z then continue end local w = 2 until z == 1
if a then elseif b then else end
for i = 1, 10, 2 do if i == 3 then continue end end
for k, v in pairs(t) do end for k in t do end
function f(...) return ... end
function t.a.b:m() return self end
local function g() end
@native function nat() end
@checked local function chk() end
return 1, 2;
