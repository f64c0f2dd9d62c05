local i, x = ...
local s, p = 0, 1
for k = 1, 300 do
  s = s + (k % 7) * 0.125 - k // 3 + math.floor(k / 5) + bit32.bxor(k, 0x55)
  p = (p * 31 + k) % 1000003
end
local z = -0
return s, p, 1 / z, math.huge - math.huge ~= math.huge - math.huge, 2^53 + 1, tostring(-0.0), math.fmod(-7, 3), x
