-- Pancake flipping over all permutations: small integer arrays, swaps and counting.
local function fannkuch(n: number): (number, number)
    local perm, perm1, count = {}, {}, {}
    local maxFlips, checksum, permCount = 0, 0, 0
    for i = 1, n do perm1[i] = i end
    local r = n
    while true do
        while r ~= 1 do
            count[r] = r
            r -= 1
        end
        for i = 1, n do perm[i] = perm1[i] end
        local flips = 0
        local k = perm[1]
        while k ~= 1 do
            local i, j = 1, k
            while i < j do
                perm[i], perm[j] = perm[j], perm[i]
                i += 1
                j -= 1
            end
            flips += 1
            k = perm[1]
        end
        if flips > maxFlips then maxFlips = flips end
        checksum += if permCount % 2 == 0 then flips else -flips
        while true do
            if r == n then return checksum, maxFlips end
            local first = perm1[1]
            for i = 1, r do perm1[i] = perm1[i + 1] end
            perm1[r + 1] = first
            count[r + 1] -= 1
            if count[r + 1] > 0 then break end
            r += 1
        end
        permCount += 1
    end
end

for _ = 1, 2 do
    fannkuch(9)
end
print(fannkuch(9))
