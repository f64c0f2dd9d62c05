-- each iteration of a numeric loop has its own control variable
local fs = {}
for i = 1, 5 do
    fs[i] = function() return i * i end
end
local parts = {}
for _, f in ipairs(fs) do parts[#parts + 1] = f() end
print(table.concat(parts, " "))
