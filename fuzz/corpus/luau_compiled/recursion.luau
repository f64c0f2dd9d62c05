local i = ...
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local function sum(n, acc) if n == 0 then return acc end return sum(n - 1, acc + n) end
local function walk(t, d) if d == 0 then return 1 end local s = 0 for k = 1, 2 do s = s + walk(t, d - 1) end return s end
return fib(15 + i % 3), sum(500, 0), walk({}, 8)
