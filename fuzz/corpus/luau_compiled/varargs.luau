local i, x = ...
local function first(...)
  local v
  for _ = 1, 300 do v = ... end
  return v
end
local function count(...) return select('#', ...) end
local function pick(n, ...) return (select(n, ...)) end
local s = 0
for k = 1, 100 do s = s + count(k, nil, k) + (pick(2, k, k * 2, k * 3)) end
return first(i, "second", "third"), first(x), s, first()
