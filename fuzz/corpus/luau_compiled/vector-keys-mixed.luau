local i = ...
local t = {}
local keys = {1, "a", vector.create(1, 0, 0), 2.5, true, vector.create(-0, 0, 0), vector.create(0, 0, 0), vector.create(math.huge, -math.huge, 1e-45)}
local sum = 0
for j = 1, 400 do
  local k = keys[(i + j) % #keys + 1]
  t[k] = (t[k] or 0) + 1
  sum += rawget(t, k)
  if type(k) == "vector" then t[vector.create(k.x, k.y, k.z)] = t[k] + 1 end
end
local steps = 0
local k = next(t)
while k ~= nil do steps += 1 k = next(t, k) end
local mt = setmetatable({}, {__index = t, __newindex = function(self, key, v) rawset(self, key, v) end})
mt[vector.create(1, 0, 0)] = "own"
return sum, steps, t[vector.create(0, -0, 0)], mt[vector.create(1, 0, 0)], mt[vector.create(0, 0, 0)], rawequal(keys[6], keys[7])
