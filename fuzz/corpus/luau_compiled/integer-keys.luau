local i = ...
local t, x = {}, integer.create(i)
for k = 1, 60 do
  x = integer.add(integer.mul(x, 6364136223846793005i), 1442695040888963407i)
  local key = integer.band(integer.rshift(x, 60i), 7i)
  t[key] = (t[key] or 0) + 1
  if integer.lt(x, 0i) then t[x] = k end
end
local s = 0
for k, v in pairs(t) do s += v end
return s, t[0i], t[7i], tostring(x), integer.countlz(x), integer.bswap(x), integer.clamp(x, -1i, 1i)
