local total: number = 0
for i: number = 1, 5 do
    local sq: number = i * i
    total += sq
end
for k: string, v: number in pairs({a = 1}) do total += v end
local a: number, b: string = 1, "two"
print(total, a, b)
