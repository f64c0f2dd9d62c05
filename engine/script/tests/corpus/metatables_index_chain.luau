local A = {a = 1}
local B = setmetatable({b = 2}, {__index = A})
local C = setmetatable({c = 3}, {__index = B})
local D = setmetatable({}, {__index = C})
print(D.a, D.b, D.c, D.d)
A.a = 10
print(D.a)
