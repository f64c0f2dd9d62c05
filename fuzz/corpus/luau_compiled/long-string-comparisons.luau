local i = ...
local n = type(i) == "number" and i or 7
local long = string.rep("x", 4096 + n % 3 - 1)
local words = {"", "x", long, long .. "a", long .. "\0", string.rep("x", 5000), "y"}
local acc = 0
for k = 1, 40 do
  local a, b = words[(k * n) % #words + 1], words[(k * 3 + n) % #words + 1]
  if a < b then acc += 1 end
  if a <= b then acc += 3 end
  if b > a then acc += 7 end
  if long >= a then acc += 11 end
  if a < "xx" then acc += 13 end
end
return acc, #long
