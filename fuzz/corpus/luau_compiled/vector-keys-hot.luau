local i = ...
local a, b = vector.create(i % 3, 1, 2), vector.create(i % 3, 1, 2)
local t, base = {}, {[vector.create(2, 0, 0)] = "base"}
local m = setmetatable({}, {__index = base, __newindex = function(_, k, v) t[k] = v end})
local function step(j) t[b] = 0 t[a] = j return t[b] end
local s, hits, none, cleared = 0, 0, 0, 0
for j = 1, 300 do
  local k = vector.create(j % 5, -0 * j, (j + i) % 4)
  t[k] = (t[k] or 0) + 1
  s += step(j) + t[vector.create(j % 5, 0, (j + i) % 4)]
  if m[vector.create(j % 3, 0, 0)] == "base" then hits += 1 end
  m[vector.create(j % 7, 1, 0)] = j
  if t[vector.create(0 / 0, j, 0)] == nil then none += 1 end
  t[vector.create(9, 9, j % 2)] = nil
  if t[vector.create(9, 9, j % 2)] == nil then cleared += 1 end
  t[vector.create(9, 9, j % 2)] = j
end
local ok, err = pcall(function()
  for j = 1, 300 do t[vector.create(j, if j == 280 - i % 7 then 0 / 0 else j, 0)] = j end
end)
local n = 0
for _ in t do n += 1 end
return s, hits, none, cleared, n, ok, err, t[vector.create(1, 1, 0)], t[vector.create(9, 9, 1)]
