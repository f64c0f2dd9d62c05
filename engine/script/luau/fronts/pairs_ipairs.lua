-- pairs and ipairs of a table without a metatable, which the VM's compiler sees through (a loop
-- that calls them stays in one trace); everything else (read-only tables, errors) goes to the C
-- function by a tail call. One chunk serves both: step is the VM's own step function (next, or
-- ipairs' iterator) and start the control value a loop starts from.
local type, getmetatable, step, start, slow = ...
return function(...)
  local t = ...
  if type(t) == 'table' and getmetatable(t) == nil then return step, t, start end
  return slow(...)
end
