local fs = {}
local k = 0
repeat
    k += 1
    local captured = k
    fs[k] = function() return captured end
until captured >= 4
print(fs[1](), fs[4]())
