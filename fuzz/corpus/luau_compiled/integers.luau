local i = ...
local n = integer.create(i)
local h = 0xcbf29ce484222325i
for k = 1, 40 do
  h = integer.mul(integer.bxor(h, integer.create(k + i)), 0x100000001b3i)
end
local keys = {}
for k = 1, 20 do keys[integer.urem(h, integer.create(k + 1))] = k end
local c = 0
for k, v in pairs(keys) do if typeof(k) == "integer" then c += v end end
local ok, e = pcall(function() return n + 1 end)
local ok2, e2 = pcall(integer.div, n, 0i)
return h, c, string.format("%x %d", h, n), integer.lrotate(h, n), integer.extract(h, integer.urem(n, 60i), 4i),
  n == integer.fromstring(tostring(i)), ok, e, ok2, e2, integer.tonumber(integer.arshift(h, 40i)), -5i, 0x8000000000000000i
