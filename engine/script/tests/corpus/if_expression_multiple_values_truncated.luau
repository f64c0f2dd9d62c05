local function two() return 1, 2 end
local a, b = if true then two() else 0
print(a, b)
local t = {if false then 0 else two()}
print(#t)
