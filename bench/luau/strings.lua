-- String building: 1,000-byte pieces appended to a table and joined, formatted lines, slices.
local chunk = string.rep("abcdefghij", 100)
local total = 0
for round = 1, 60 do
    local parts = {}
    for i = 1, 2000 do
        parts[#parts + 1] = chunk
    end
    local joined = table.concat(parts)
    total = total + (#joined)
    local lines = {}
    for i = 1, 1000 do
        lines[i] = string.format("%d:%s;", i * round, string.sub(chunk, i % 100 + 1, i % 100 + 8))
    end
    local text = table.concat(lines, "\n")
    total = total + (#text)
    local s = ""
    for i = 1, 300 do
        s = s .. tostring(i) .. ","
    end
    total = total + (#s + string.byte(s, #s - 1))
    total = total + (#string.upper(string.sub(joined, round, round + 5000)))
end
print(total)
