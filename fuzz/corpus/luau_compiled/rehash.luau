local i = ...
local function fill(n)
  local t = {1, 2, 3, 4, 5, 6, 7, 8}
  t[2] = nil
  t[5] = nil
  t.key = n
  t[9] = "nine"
  t[3] = t[3] + n
  return (t[1] or 0) + (t[3] or 0) + (t[4] or 0) + t.key, #t, t[9]
end
local s = 0
for k = 1, 200 do
  local a = fill(k)
  s = s + a
end
return s, fill(i)
