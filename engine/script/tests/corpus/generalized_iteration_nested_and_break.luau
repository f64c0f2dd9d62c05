local matrix = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}
local found
for r, row in matrix do
    for c, v in row do
        if v == 6 then
            found = `{r},{c}`
            break
        end
    end
    if found then break end
end
print(found)
