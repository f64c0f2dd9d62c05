local i = ...
local t = {}
for k = 1, 150 do
  if k % 3 == 0 then t[k] = "s" .. k elseif k % 3 == 1 then t[k] = k * 0.5 else t[k] = k > 75 end
  if k == 100 then t.x = 1 t.y = 2 t.z = 3 end
end
local n, s = 0, 0
for k, v in ipairs(t) do
  if type(v) == "number" then s = s + v end
  n = n + 1
end
return n, s, t[i % 150 + 1], #t
