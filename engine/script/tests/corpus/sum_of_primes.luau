local function isPrime(n)
    if n < 2 then return false end
    for d = 2, math.floor(math.sqrt(n)) do
        if n % d == 0 then return false end
    end
    return true
end
local sum, count = 0, 0
for n = 1, 2000 do
    if not isPrime(n) then continue end
    local p = n
    sum += p
    count += 1
end
print(sum, count)
