-- assert, where the VM's compiler sees through it: a true condition passes every argument on; the
-- rest goes to the C function.
local failed = ...
return function(...)
  if ... then return ... end
  return failed(...)
end
