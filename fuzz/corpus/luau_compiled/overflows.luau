local i = ...
local n = type(i) == "number" and i or 3
local t = setmetatable({}, {__index = function(t, k)
  return t[k + 1]
end})
local function f(d)
  return 1 + f(d + n)
end
local out = {}
for r = 1, 3 do
  out[#out + 1] = select(2, pcall(function() return t[n] end))
  out[#out + 1] = select(2, pcall(f, r))
end
return table.concat(out, "|")
