local call = ...
local c = type(call) == "number" and call or 3
local t, n = table.create(8, 0), 0
local steps = {1, 2, -1, 0, -0, 0.5, -2}
local s = steps[c % #steps + 1]
for i = 6, c % 4, s do
  t[i] = c
  n += 1
  if n > 20 then break end
end
for i = 1, 5, s do
  t[i + 2] = i
  n += 1
  if n > 40 then break end
end
return n, t[6], t[3], #t
