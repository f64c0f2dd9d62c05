-- The tostring of string interpolation: a string is itself, which the VM's compiler inlines;
-- everything else goes to tostring by a tail call, so results and errors are its own.
local type, tostring = ...
return function(v)
  if type(v) == 'string' then return v end
  return tostring(v)
end
