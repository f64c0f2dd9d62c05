local found = nil
for i = 1, 10 do
    do
        if i * i > 30 then
            found = i
            break
        end
    end
end
print(found)
local n = 0
while true do
    n += 1
    if n >= 5 then break end
end
print(n)
