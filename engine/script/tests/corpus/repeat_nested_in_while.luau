local rows = {}
local r = 0
while r < 3 do
    r += 1
    local c = 0
    local line = {}
    repeat
        c += 1
        if c == 2 then continue end
        local v = r * c
        line[#line + 1] = v
    until c >= 4
    rows[#rows + 1] = table.concat(line, ",")
end
print(table.concat(rows, " | "))
