-- The front end's helpers written in Lua, so that they stay cheap to call and a method called
-- through mcall may yield: box and unbox (nil and false as markers, for if-expressions), mcall
-- (obj:name(...) where name is a Lua reserved word), step (a numeric for's step, 0 passed as -0 so
-- that the loop counts down as in Luau) and iter (generalized iteration). iter answers
-- functions and tables without a metatable itself and leaves the rest to the C version (iterate).
-- It gets the VM's own next and raw getmetatable where the base library is open: a plain table is
-- then walked by the VM's next, which the loop (its iterator local is called next) runs by slot
-- index, as a pairs loop; a read-only table has a metatable and goes to the C version.
local next, type, getmetatable, iterate = ...
local NIL, FALSE = {}, {}
local iter = iterate
if next and type and getmetatable then
  iter = function(f, s, c)
    local kind = type(f)
    if kind == 'function' then return f, s, c end
    if kind == 'table' and getmetatable(f) == nil then return next, f, nil end
    return iterate(f, s, c)
  end
end
return function(v) if v == nil then return NIL elseif v == false then return FALSE end return v end,
  function(v) if v == NIL then return nil elseif v == FALSE then return false end return v end,
  function(o, k, ...) return o[k](o, ...) end,
  iter,
  function(s) if s == 0 then return -0 end return s end
