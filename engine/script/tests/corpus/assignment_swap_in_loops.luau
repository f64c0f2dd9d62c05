local arr = {5, 4, 3, 2, 1}
for i = 1, #arr do
    for j = 1, #arr - i do
        if arr[j] > arr[j + 1] then
            arr[j], arr[j + 1] = arr[j + 1], arr[j]
        end
    end
end
print(table.concat(arr, " "))
local a, b = 0, 1
for _ = 1, 10 do a, b = b, a + b end
print(a, b)
