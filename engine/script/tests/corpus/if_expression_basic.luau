local function sign(x) return if x > 0 then 1 elseif x < 0 then -1 else 0 end
print(sign(5), sign(-2), sign(0))
local a = if true then "yes" else "no"
local b = if nil then "yes" else "no"
print(a, b)
