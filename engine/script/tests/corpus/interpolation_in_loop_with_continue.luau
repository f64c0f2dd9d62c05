local lines = {}
for i, word in {"alpha", "beta", "gamma", "delta"} do
    if word == "beta" then continue end
    local upper = string.upper(word)
    lines[#lines + 1] = `{i}:{upper}:{#word}`
end
print(table.concat(lines, " "))
