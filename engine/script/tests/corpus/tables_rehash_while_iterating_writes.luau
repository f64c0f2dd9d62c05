local t = {}
for i = 1, 20 do t[i] = i end
for i = 1, 20, 3 do t[i] = nil end
t.extra = "x"
local sum = 0
for i = 1, 20 do sum += t[i] or 0 end
print(sum, t.extra)
local function fill()
    local r = {1, 2, 3, 4, 5, 6, 7, 8}
    r[2] = nil
    r[5] = nil
    r.name = "n"
    return r[3] + r[8], r.name
end
for i = 1, 200 do
    local a, b = fill()
    if i == 200 then print(a, b) end
end
