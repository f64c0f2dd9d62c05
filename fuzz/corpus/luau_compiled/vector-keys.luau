local i = ...
local grid = {}
for x = 1, 20 do
  for y = 1, 20 do grid[vector.create(x, y, -(i % 2) * 0)] = x * y end
end
local hits, n = 0, 0
for x = 1, 20 do
  for y = 1, 20 do if rawget(grid, vector.create(x, y, 0)) == x * y then hits += 1 end end
end
for k, v in pairs(grid) do
  n += 1
  if k.x % 3 == 0 then grid[vector.create(k.x, k.y, k.z)] = nil else rawset(grid, vector.create(k.x, k.y, 0), v + 1) end
end
local ok, err = pcall(function() grid[vector.create(i, 0 / 0, 1)] = i end)
local left = 0
for k in next, grid do left += 1 end
local found = table.find({vector.zero, vector.one, vector.create(i, i, i)}, vector.create(i, i, i))
local weak = setmetatable({}, {__mode = "k"})
weak[vector.create(i, 1, 1)] = i
return hits, n, left, ok, err, found, weak[vector.create(i, 1, 1)], grid[vector.create(0 / 0, 0, 0)]
