-- Loops that carry more values from one iteration to the next than fit in registers: 64-bit
-- hashing on 32-bit halves held in local variables, and a rotation of many numbers that reads
-- an array past its end.
local band, bor, bxor, bnot = bit32.band, bit32.bor, bit32.bxor, bit32.bnot
local lshift, rshift = bit32.lshift, bit32.rshift

local function rotr(hi, lo, n)
    if n < 32 then
        return bor(rshift(hi, n), lshift(lo, 32 - n)), bor(rshift(lo, n), lshift(hi, 32 - n))
    end
    n -= 32
    return bor(rshift(lo, n), lshift(hi, 32 - n)), bor(rshift(hi, n), lshift(lo, 32 - n))
end

local function add(ahi, alo, bhi, blo)
    local lo = alo + blo
    local carry = if lo >= 0x100000000 then 1 else 0
    return (ahi + bhi + carry) % 0x100000000, lo % 0x100000000
end

local function rounds(count)
    local ah, al, bh, bl, ch, cl, dh, dl = 0x6a09e667, 0xf3bcc908, 0xbb67ae85, 0x84caa73b, 0x3c6ef372, 0xfe94f82b, 0xa54ff53a, 0x5f1d36f1
    local eh, el, fh, fl, gh, gl, hh, hl = 0x510e527f, 0xade682d1, 0x9b05688c, 0x2b3e6c1f, 0x1f83d9ab, 0xfb41bd6b, 0x5be0cd19, 0x137e2179
    for i = 0, count - 1 do
        local r14h, r14l = rotr(eh, el, 14)
        local r41h, r41l = rotr(eh, el, 41)
        local S1h, S1l = bxor(r14h, r41h), bxor(r14l, r41l)
        local chh = bxor(band(eh, fh), band(bnot(eh), gh))
        local chl = bxor(band(el, fl), band(bnot(el), gl))
        local t1h, t1l = add(hh, hl, S1h, S1l)
        t1h, t1l = add(t1h, t1l, chh, chl)
        t1h, t1l = add(t1h, t1l, i, i * 7919 % 0x100000000)
        local r28h, r28l = rotr(ah, al, 28)
        local r39h, r39l = rotr(ah, al, 39)
        local S0h, S0l = bxor(r28h, r39h), bxor(r28l, r39l)
        local mh = bxor(band(ah, bh), band(ah, ch), band(bh, ch))
        local ml = bxor(band(al, bl), band(al, cl), band(bl, cl))
        local t2h, t2l = add(S0h, S0l, mh, ml)
        hh, hl, gh, gl, fh, fl = gh, gl, fh, fl, eh, el
        eh, el = add(dh, dl, t1h, t1l)
        dh, dl, ch, cl, bh, bl = ch, cl, bh, bl, ah, al
        ah, al = add(t1h, t1l, t2h, t2l)
    end
    return string.format("%08x%08x %08x%08x %08x%08x %08x%08x", ah, al, bh, bl, eh, el, hh, hl)
end

for _, count in { 1, 7, 80, 500 } do
    print(count, rounds(count))
end

local function rotate(values, steps)
    local a, b, c, d, e, f, g, h = 1, 2, 3, 4, 5, 6, 7, 8
    local i2, j2, k2, l2, m2, n2, o2, p2 = 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5
    local q, r, s, t, u, v, w, x = 10, 20, 30, 40, 50, 60, 70, 80
    local sum = 0
    for step = 1, steps do
        local extra = values[step + 3] or -1
        a, b, c, d, e, f, g, h = b + extra, c, d, e, f, g, h, a * 0.5
        i2, j2, k2, l2, m2, n2, o2, p2 = j2, k2 - a, l2, m2, n2, o2, p2, i2 + step
        q, r, s, t, u, v, w, x = r, s, t * 1.25, u, v, w, x - b, q + c
        sum += a + h + i2 + p2 + q + x
    end
    return sum, a, b, c, d, e, f, g, h, i2, p2, q, x
end

local values = {}
for i = 1, 300 do
    values[i] = (i * 37) % 11
end
print(rotate(values, 100))
print(rotate(values, 300))
print(rotate(values, 1000))
