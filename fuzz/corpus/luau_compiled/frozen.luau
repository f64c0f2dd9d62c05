local i = ...
local base = {value = 3}
base.__index = base
local obj = setmetatable({}, base)
local s = 0
for k = 1, 200 do
  s = s + obj.value
  if k == 100 then table.freeze(base) end
  if k == 150 then
    local ok = pcall(function() base.value = 9 end)
    s = s + (ok and 1000 or 1)
  end
end
local f = table.freeze({1, 2, 3, x = "y"})
local c = 0
for _, v in pairs(f) do c = c + (type(v) == "number" and v or 10) end
return s, c, table.isfrozen(base), table.isfrozen(table.clone(f)), i
