local out = {}
for i = 1, 100 do
    if i % 2 == 0 then continue end
    local odd = i
    out[#out + 1] = odd
    if #out == 5 then break end
end
print(table.concat(out, " "))
