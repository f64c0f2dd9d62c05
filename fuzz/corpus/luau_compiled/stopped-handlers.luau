local call = ...
if call ~= 3 then return call end
local function f() local ok, e = xpcall(f, function(e) f() return e end) error(e, 0) end
return xpcall(function() while true do end end, function(e) if e then f() end while true do end end)
