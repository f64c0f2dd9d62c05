local out = {}
for i = 1, 20 do
    if i % 15 == 0 then
        out[#out + 1] = "FizzBuzz"
    elseif i % 5 == 0 then
        out[#out + 1] = "Buzz"
    elseif i % 3 == 0 then
        out[#out + 1] = "Fizz"
    elseif i > 17 then
        continue
    else
        local s = tostring(i)
        out[#out + 1] = s
    end
end
print(table.concat(out, " "))
