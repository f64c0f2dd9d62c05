-- pcall and xpcall as Luau has them, over the VM's xpcall: `locate` makes a stack overflow name its
-- line, xpcall checks its handler as Luau does, and a script's handler runs behind `guard`, which
-- stops handlers that keep failing from nesting without end.
local rawxpcall, locate, type, error, guard = ...
return function(f, ...) return rawxpcall(f, locate, ...) end,
  function(f, handler, ...)
    if type(handler) ~= 'function' then
      error("invalid argument #2 to 'xpcall' (function expected, got " .. type(handler) .. ')', 2)
    end
    return rawxpcall(f, guard(handler), ...)
  end
