local parts = {}
for i = 1, 10 do
    if i % 4 == 0 then continue end
    local piece = string.rep(tostring(i), i % 3 + 1)
    parts[#parts + 1] = piece
end
local joined = table.concat(parts, "/")
print(joined, #joined)
local s = ""
for i = 1, 5 do s ..= string.char(64 + i) end
print(s)
