local i = ...
local mt = {__index = function(t, k) return k * 2 end}
local t = setmetatable({}, mt)
local s = 0
for k = 1, 200 do
  s = s + t[k]
  if k == 120 then mt.__index = function(t, k) return -k end end
  if k == 160 then setmetatable(t, {__index = {[161] = 1000}}) end
end
local add = setmetatable({}, {__add = function(a, b) return 7 end, __eq = function() return true end})
local n = 0
for k = 1, 100 do n = n + (add + k) end
return s, n, t[161], t[i]
