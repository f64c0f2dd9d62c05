local parts = {}
for i = 1, 10 do
    parts[#parts + 1] = if i % 2 == 0 then tostring(i) else (if i > 5 then "big" else "small")
end
print(table.concat(parts, ","))
print(string.format("%s-%s", if #parts > 5 then "many" else "few", if parts[1] == "small" then "ok" else "bad"))
