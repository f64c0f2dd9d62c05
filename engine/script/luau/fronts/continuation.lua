-- Continuations: the closure a script calls is a small Lua function that calls f and, when f
-- yielded, hands the resumed values to the continuation k (again and again while k yields). The C
-- sides put the marker `normal` before their results when they return without yielding.
local normal = ...
local function after(k, ...)
  if (...) == normal then return select(2, ...) end
  return after(k, k(...))
end
return function(f, k) return function(...) return after(k, f(...)) end end
