-- string.sub, upper, lower and reverse: the usual calls (a string, and numbers for sub's positions)
-- go straight to the VM's functions, which its compiler turns into its own string operations; a
-- long string is charged as work (sub's by the length of its result, which is what it copies).
-- Every other call goes to the charging C closures, which also raise all the errors.

local S, type, charge, sub, upper, lower, reverse = ...
if type(sub) ~= "function" then return end
local LONG = 65536
local slowSub = S.sub
S.sub = function(...)
  local s, i, j = ...
  if type(s) == "string" and type(i) == "number" and (j == nil or type(j) == "number") then
    local r = sub(s, i, j)
    if #r >= LONG then charge(#r) end
    return r
  end
  return slowSub(...)
end
local function whole(vm, slow)
  return function(...)
    local s = ...
    if type(s) == "string" then
      if #s >= LONG then charge(#s) end
      return vm(s)
    end
    return slow(...)
  end
end
S.upper = whole(upper, S.upper)
S.lower = whole(lower, S.lower)
S.reverse = whole(reverse, S.reverse)
