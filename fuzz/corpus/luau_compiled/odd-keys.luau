local i = ...
local r
for k = 1, 100 do
  r = ({[-0] = "r", [1] = 1, [0.5] = "h", [true] = "t", [false] = "f", [1e300] = "big"})[0]
end
local t = {[-0] = 1, [2^53] = 2, [-1.5] = 3, [true] = 4}
return r, t[0], t[2^53], t[-1.5], t[true], t[i % 3]
