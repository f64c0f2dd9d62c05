local i = ...
local n = type(i) == "number" and i or 2
local sink = {}
local log = 0
local mt = {__newindex = function(t, k, v) log = log + v end}
local a = table.freeze(setmetatable({x = 1}, mt))
local b = table.freeze(setmetatable({}, {__newindex = sink}))
local c = table.freeze(setmetatable({}, {__newindex = a}))
for k = 1, 200 do
  a[k] = n
  b[k % 7] = k
  if k == 120 then mt.__newindex = sink end
  pcall(function() c[k] = k end)
  pcall(function() a.x = k end)
end
return log, #sink, sink[3], b[3], a.x
