local n, out = 0, {}
repeat
    n += 1
    local keep = n % 3 ~= 0
    if not keep then continue end
    local text = "n" .. n
    out[#out + 1] = text
until n >= 10
print(table.concat(out, ","))
