-- SHA3-256 (Keccak-f[1600]) with each 64-bit lane held as two 32-bit halves.
local bxor, band, bnot, bor, lshift, rshift = bit32.bxor, bit32.band, bit32.bnot, bit32.bor, bit32.lshift, bit32.rshift

local RC = {
    0x00000000, 0x00000001, 0x00000000, 0x00008082, 0x80000000, 0x0000808a, 0x80000000, 0x80008000,
    0x00000000, 0x0000808b, 0x00000000, 0x80000001, 0x80000000, 0x80008081, 0x80000000, 0x00008009,
    0x00000000, 0x0000008a, 0x00000000, 0x00000088, 0x00000000, 0x80008009, 0x00000000, 0x8000000a,
    0x00000000, 0x8000808b, 0x80000000, 0x0000008b, 0x80000000, 0x00008089, 0x80000000, 0x00008003,
    0x80000000, 0x00008002, 0x80000000, 0x00000080, 0x00000000, 0x0000800a, 0x80000000, 0x8000000a,
    0x80000000, 0x80008081, 0x80000000, 0x00008080, 0x00000000, 0x80000001, 0x80000000, 0x80008008,
}
local ROT = { 0, 1, 62, 28, 27, 36, 44, 6, 55, 20, 3, 10, 43, 25, 39, 41, 45, 15, 21, 8, 18, 2, 61, 56, 14 }

local function rotl(hi: number, lo: number, n: number): (number, number)
    if n == 0 then
        return hi, lo
    elseif n < 32 then
        return bor(lshift(hi, n), rshift(lo, 32 - n)), bor(lshift(lo, n), rshift(hi, 32 - n))
    elseif n == 32 then
        return lo, hi
    else
        n -= 32
        return bor(lshift(lo, n), rshift(hi, 32 - n)), bor(lshift(hi, n), rshift(lo, 32 - n))
    end
end

local Ah, Al = table.create(25, 0), table.create(25, 0)
local Bh, Bl = table.create(25, 0), table.create(25, 0)
local Ch, Cl = table.create(5, 0), table.create(5, 0)

local function keccak()
    for round = 0, 23 do
        for x = 1, 5 do
            Ch[x] = bxor(Ah[x], Ah[x + 5], Ah[x + 10], Ah[x + 15], Ah[x + 20])
            Cl[x] = bxor(Al[x], Al[x + 5], Al[x + 10], Al[x + 15], Al[x + 20])
        end
        for x = 1, 5 do
            local nh, nl = Ch[x % 5 + 1], Cl[x % 5 + 1]
            local rh, rl = bor(lshift(nh, 1), rshift(nl, 31)), bor(lshift(nl, 1), rshift(nh, 31))
            local dh, dl = bxor(Ch[(x + 3) % 5 + 1], rh), bxor(Cl[(x + 3) % 5 + 1], rl)
            for y = 0, 20, 5 do
                Ah[x + y] = bxor(Ah[x + y], dh)
                Al[x + y] = bxor(Al[x + y], dl)
            end
        end
        for x = 0, 4 do
            for y = 0, 4 do
                local i = x + y * 5 + 1
                local target = y + ((2 * x + 3 * y) % 5) * 5 + 1
                Bh[target], Bl[target] = rotl(Ah[i], Al[i], ROT[i])
            end
        end
        for y = 0, 20, 5 do
            for x = 1, 5 do
                local x1, x2 = x % 5 + 1, (x + 1) % 5 + 1
                Ah[x + y] = bxor(Bh[x + y], band(bnot(Bh[x1 + y]), Bh[x2 + y]))
                Al[x + y] = bxor(Bl[x + y], band(bnot(Bl[x1 + y]), Bl[x2 + y]))
            end
        end
        Ah[1] = bxor(Ah[1], RC[round * 2 + 1])
        Al[1] = bxor(Al[1], RC[round * 2 + 2])
    end
end

local function sha3_256(message: string): string
    for i = 1, 25 do
        Ah[i], Al[i] = 0, 0
    end
    local rate = 136
    local padded = message .. "\6" .. string.rep("\0", (rate - (#message + 1) % rate) % rate)
    padded = string.sub(padded, 1, -2) .. string.char(bor(string.byte(padded, -1), 0x80))
    for block = 1, #padded, rate do
        for i = 0, rate // 8 - 1 do
            local p = block + i * 8
            local b0, b1, b2, b3, b4, b5, b6, b7 = string.byte(padded, p, p + 7)
            Al[i + 1] = bxor(Al[i + 1], ((b3 * 256 + b2) * 256 + b1) * 256 + b0)
            Ah[i + 1] = bxor(Ah[i + 1], ((b7 * 256 + b6) * 256 + b5) * 256 + b4)
        end
        keccak()
    end
    local out = {}
    for i = 1, 4 do
        local l, h = Al[i], Ah[i]
        table.insert(out, string.format("%02x%02x%02x%02x%02x%02x%02x%02x", band(l, 255), band(rshift(l, 8), 255),
            band(rshift(l, 16), 255), rshift(l, 24), band(h, 255), band(rshift(h, 8), 255),
            band(rshift(h, 16), 255), rshift(h, 24)))
    end
    return table.concat(out)
end

print(sha3_256(""))
print(sha3_256("abc"))
local text = string.rep("sphinx of black quartz, judge my vow ", 40)
local digest = ""
for i = 1, 240 do
    digest = sha3_256(digest .. text)
end
print(digest)
