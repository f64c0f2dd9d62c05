local i = ...
local t = {}
local ok, e
for k = 1, 200 do
  ok, e = pcall(function() if k > 150 then return t.x.y end return k end)
end
local ok2, e2 = pcall(function() return ("a") < 1 end)
local ok3, e3 = pcall(function() local n = nil return n + i end)
return ok, e, ok2, e2, ok3, e3
