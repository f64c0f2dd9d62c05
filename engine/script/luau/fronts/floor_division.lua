-- a // b on two numbers, which the VM's compiler inlines; anything else (numeric strings,
-- metamethods, vectors, errors) goes to the C version by a tail call, so that its errors name the
-- line of the script.
local type, floor, slow = ...
return function(a, b)
  if type(a) == 'number' and type(b) == 'number' then local q = floor(a / b) return q end
  return slow(a, b)
end
