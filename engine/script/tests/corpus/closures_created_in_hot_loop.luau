local total = 0
for i = 1, 500 do
    local f = function(x) return x + i end
    total += f(1)
end
print(total)
local adders = {}
for i = 1, 300 do adders[i] = function(v) return v * i end end
print(adders[7](3), adders[300](2))
