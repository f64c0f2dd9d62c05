-- next, where the VM's compiler sees through it. A table that is not read-only goes to the VM's own
-- next; a read-only one is walked in the order it had when it became read-only (see
-- api_readonly.cpp), so that a traversal by next (or generalized iteration) that froze the table
-- it walks goes on where it was. A key that is not where the walk was last goes to the C function,
-- which finds its position; errors, too, come from the C function. (pairs hands out the VM's own
-- next for a table that is not read-only: the VM then walks the table by its slots, twice as fast
-- as by keys, but a freeze during such a loop ends it.)
local vnext, vmget, vrawget, rawequal, type, refuse, slow = ...
-- The read-only table's metatable m holds, by number (kReadonly* in api_internal.h; kept as
-- literals here, where they cost nothing): m[1] the store, m[4] the keys after the leading
-- positions, m[5] how many positions lead, m[6] the position returned last.
return function(...)
  local t, k = ...
  local m = vmget(t)
  if m == nil or type(m) ~= 'table' or vrawget(m, '__newindex') ~= refuse then
    if type(t) == 'table' then return vnext(t, k) end
    return slow(...)
  end
  local leading = m[5]
  local p
  if k == nil then
    p = 0
  elseif type(k) == 'number' and k >= 1 and k <= leading and k % 1 == 0 then
    p = k
  else
    p = m[6]
    if p <= leading or not rawequal(m[4][p - leading], k) then return slow(...) end
  end
  if leading < 0 then return slow(...) end
  p = p + 1
  if p <= leading then return p, m[1][p] end
  local key = m[4][p - leading]
  if key == nil then return nil end
  m[6] = p
  return key, m[1][key]
end
