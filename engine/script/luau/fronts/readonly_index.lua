-- __index of a read-only table whose metatable had an __index: the table's own store first, then
-- the old __index. A function is called in tail position, so that levels counted from it
-- (error(message, 2), debug.info) reach the code that indexed, as for any __index function;
-- anything else is indexed by a C function (index), also in tail position, so that no line of
-- this front is named by what that indexing calls.
local rawget, type, index = ...
return function(store, old)
  return function(t, k)
    local v = rawget(store, k)
    if v ~= nil then return v end
    if type(old) == "function" then return old(t, k) end
    return index(old, k)
  end
end
