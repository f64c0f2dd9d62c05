local results = {}
for i = 1, 6 do
    local ok, value = pcall(function()
        if i % 2 == 0 then error("even", 0) end
        return i * 10
    end)
    if not ok then
        results[#results + 1] = value
        continue
    end
    local doubled = value * 2
    results[#results + 1] = tostring(doubled)
end
print(table.concat(results, ","))
