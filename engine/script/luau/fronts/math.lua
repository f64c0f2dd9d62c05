-- math.clamp, sign, min and max of numbers, which the VM's compiler inlines, with the results of
-- the C functions (a value equal to a bound or to the first argument is that argument); every other
-- call (more arguments, strings, errors) goes to them by a tail call.

local C, type, select = ...
local slowClamp, slowSign, slowMin, slowMax = C.clamp, C.sign, C.min, C.max
C.clamp = function(...)
  local v, lo, hi = ...
  if type(v) == "number" and type(lo) == "number" and type(hi) == "number" and lo <= hi then
    if v < lo then return lo end
    if v > hi then return hi end
    return v
  end
  return slowClamp(...)
end
C.sign = function(...)
  local v = ...
  if type(v) == "number" then
    if v > 0 then return 1 end
    if v < 0 then return -1 end
    return 0
  end
  return slowSign(...)
end
C.min = function(...)
  local a, b = ...
  if select("#", ...) == 2 and type(a) == "number" and type(b) == "number" then
    if b < a then return b end
    return a
  end
  return slowMin(...)
end
C.max = function(...)
  local a, b = ...
  if select("#", ...) == 2 and type(a) == "number" and type(b) == "number" then
    if b > a then return b end
    return a
  end
  return slowMax(...)
end
