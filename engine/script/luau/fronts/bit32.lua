-- bit32's usual calls, on whole numbers well inside 2^51 (which the VM's own bit operations take
-- modulo 2^32 exactly, as bit32 does) with the usual shift counts, go to the VM's built-in bit
-- operations, which its compiler turns into single instructions; their signed results are brought
-- into 0 .. 2^32-1. Every other call goes to the C functions, which also raise all the errors.

local bit, C, floor, select, type = ...
if type(floor) ~= "function" then return end
local band, bor, bxor, bnot = bit.band, bit.bor, bit.bxor, bit.bnot
local lshift, rshift, arshift, rol, ror = bit.lshift, bit.rshift, bit.arshift, bit.rol, bit.ror
local M = 4294967296
local function whole(x)
  return type(x) == "number" and floor(x) == x and x > -2251799813685248 and x < 2251799813685248
end
local function count(x)
  return type(x) == "number" and floor(x) == x and x >= 0 and x <= 31
end
local function folding(op, slow)
  return function(...)
    local n = select("#", ...)
    local a, b, c = ...
    if n == 2 then
      if whole(a) and whole(b) then return op(a, b) % M end
    elseif n == 3 then
      if whole(a) and whole(b) and whole(c) then return op(a, b, c) % M end
    end
    return slow(...)
  end
end
local function shifting(op, slow)
  return function(...)
    local a, b = ...
    if select("#", ...) == 2 and whole(a) and count(b) then return op(a, b) % M end
    return slow(...)
  end
end
local fast = {
  band = folding(band, C.band),
  bor = folding(bor, C.bor),
  bxor = folding(bxor, C.bxor),
  lshift = shifting(lshift, C.lshift),
  rshift = shifting(rshift, C.rshift),
  arshift = shifting(arshift, C.arshift),
  lrotate = shifting(rol, C.lrotate),
  rrotate = shifting(ror, C.rrotate),
}
local slowNot = C.bnot
fast.bnot = function(...)
  local a = ...
  if select("#", ...) == 1 and whole(a) then return bnot(a) % M end
  return slowNot(...)
end
for name, f in pairs(fast) do C[name] = f end
