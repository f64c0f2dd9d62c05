local t = setmetatable({}, {__index = function(_, k) return k end})
local sum = 0
for i = 1, 200 do
    if i == 100 then setmetatable(t, {__index = function(_, k) return k * 2 end}) end
    sum += t[i]
end
print(sum)
