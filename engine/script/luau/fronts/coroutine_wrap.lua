-- The function that coroutine.wrap returns: the compiler specializes a call on the prototype that
-- all such functions share, where it would specialize on each C closure (one compiled path per
-- generator: a chain of generators grew a side trace per link). It hands over to the C function by
-- a tail call, so that an error names the caller's line.

local resume = ...
return function(co)
  return function(...) return resume(co, ...) end
end
