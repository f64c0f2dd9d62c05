local v = nil, true, false, 1, 0x10, 0b11, 1_000, 1e3, .5, 'a', "b\n\x41\u{48}\z
   c", [[long]], [==[x]]y]==]
local s = `a{1}b{`nested {2}`}c \{ \``
local i = if a then 1 elseif b then nil else 3
local q = 7 // 2 + 2 ^ -3 - -4 % 5 .. 'x' .. #{} == 1 ~= not true and 1 or 2 < 3
local c = (x :: number) + y :: any
local fn = function<T>(a: T, ...: number): (T, ...string) return a end
local tt = {1, 2; a = 3, ['b'] = 4, [5] = 6,}
print'str' print{1} obj:method() obj:m'x' a.b.c:d(1)(2)[3]()
local goto, pairs, __Lidiv = 1, 2, 3
