local i = ...
local t = {}
for k = 1, 200 do
  local key = "k" .. (k % 37)
  t[key] = (t[key] or 0) + k
  if k % 50 == 0 then t["k" .. k] = nil end
end
local keys = {}
for k in pairs(t) do keys[#keys + 1] = k end
table.sort(keys)
local s = {}
for _, k in ipairs(keys) do s[#s + 1] = k .. "=" .. t[k] end
local u = string.upper("abc" .. i)
return table.concat(s, ","), u, ("x"):rep(i % 5), #keys
