-- The iterator that string.gmatch returns: the compiler specializes a call on the prototype that
-- all such iterators share, where it would specialize on each C closure (a loop over a new gmatch
-- each time grew a side trace per gmatch).

local step = ...
return function(s, p)
  local state = { s, p, 0 }
  return function() return step(state) end
end
