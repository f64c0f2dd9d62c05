-- BLAKE2b on pairs of 32-bit halves: the 64-bit words of its state live in two arrays.
local bxor, band, bor, lshift, rshift = bit32.bxor, bit32.band, bit32.bor, bit32.lshift, bit32.rshift

local IV = {
    0x6a09e667, 0xf3bcc908, 0xbb67ae85, 0x84caa73b, 0x3c6ef372, 0xfe94f82b, 0xa54ff53a, 0x5f1d36f1,
    0x510e527f, 0xade682d1, 0x9b05688c, 0x2b3e6c1f, 0x1f83d9ab, 0xfb41bd6b, 0x5be0cd19, 0x137e2179,
}
local SIGMA = {
    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 },
    { 14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3 },
    { 11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4 },
    { 7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8 },
    { 9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13 },
    { 2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9 },
    { 12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11 },
    { 13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10 },
    { 6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5 },
    { 10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0 },
}

local vh, vl = table.create(16, 0), table.create(16, 0)
local mh, ml = table.create(16, 0), table.create(16, 0)

local function G(a: number, b: number, c: number, d: number, xi: number, yi: number)
    -- v[a] = v[a] + v[b] + x
    local lo = vl[a] + vl[b] + ml[xi]
    vh[a] = (vh[a] + vh[b] + mh[xi] + lo // 0x100000000) % 0x100000000
    vl[a] = lo % 0x100000000
    -- v[d] = rotr(v[d] xor v[a], 32)
    local dh, dl = bxor(vh[d], vh[a]), bxor(vl[d], vl[a])
    vh[d], vl[d] = dl, dh
    -- v[c] = v[c] + v[d]
    lo = vl[c] + vl[d]
    vh[c] = (vh[c] + vh[d] + lo // 0x100000000) % 0x100000000
    vl[c] = lo % 0x100000000
    -- v[b] = rotr(v[b] xor v[c], 24)
    local bh, bl = bxor(vh[b], vh[c]), bxor(vl[b], vl[c])
    vh[b], vl[b] = bor(rshift(bh, 24), lshift(bl, 8)), bor(rshift(bl, 24), lshift(bh, 8))
    -- v[a] = v[a] + v[b] + y
    lo = vl[a] + vl[b] + ml[yi]
    vh[a] = (vh[a] + vh[b] + mh[yi] + lo // 0x100000000) % 0x100000000
    vl[a] = lo % 0x100000000
    -- v[d] = rotr(v[d] xor v[a], 16)
    dh, dl = bxor(vh[d], vh[a]), bxor(vl[d], vl[a])
    vh[d], vl[d] = bor(rshift(dh, 16), lshift(dl, 16)), bor(rshift(dl, 16), lshift(dh, 16))
    -- v[c] = v[c] + v[d]
    lo = vl[c] + vl[d]
    vh[c] = (vh[c] + vh[d] + lo // 0x100000000) % 0x100000000
    vl[c] = lo % 0x100000000
    -- v[b] = rotr(v[b] xor v[c], 63)
    bh, bl = bxor(vh[b], vh[c]), bxor(vl[b], vl[c])
    vh[b], vl[b] = bor(lshift(bh, 1), rshift(bl, 31)), bor(lshift(bl, 1), rshift(bh, 31))
end

local function compress(hh: {number}, hl: {number}, block: string, offset: number, counter: number, last: boolean)
    for i = 1, 8 do
        vh[i], vl[i] = hh[i], hl[i]
        vh[i + 8], vl[i + 8] = IV[i * 2 - 1], IV[i * 2]
    end
    vl[13] = bxor(vl[13], counter % 0x100000000)
    vh[13] = bxor(vh[13], counter // 0x100000000)
    if last then
        vh[15], vl[15] = bxor(vh[15], 0xffffffff), bxor(vl[15], 0xffffffff)
    end
    for i = 0, 15 do
        local p = offset + i * 8
        local b0, b1, b2, b3, b4, b5, b6, b7 = string.byte(block, p, p + 7)
        ml[i + 1] = ((b3 * 256 + b2) * 256 + b1) * 256 + b0
        mh[i + 1] = ((b7 * 256 + b6) * 256 + b5) * 256 + b4
    end
    for round = 0, 11 do
        local s = SIGMA[round % 10 + 1]
        G(1, 5, 9, 13, s[1] + 1, s[2] + 1)
        G(2, 6, 10, 14, s[3] + 1, s[4] + 1)
        G(3, 7, 11, 15, s[5] + 1, s[6] + 1)
        G(4, 8, 12, 16, s[7] + 1, s[8] + 1)
        G(1, 6, 11, 16, s[9] + 1, s[10] + 1)
        G(2, 7, 12, 13, s[11] + 1, s[12] + 1)
        G(3, 8, 9, 14, s[13] + 1, s[14] + 1)
        G(4, 5, 10, 15, s[15] + 1, s[16] + 1)
    end
    for i = 1, 8 do
        hh[i] = bxor(hh[i], vh[i], vh[i + 8])
        hl[i] = bxor(hl[i], vl[i], vl[i + 8])
    end
end

local function blake2b(message: string): string
    local hh, hl = {}, {}
    for i = 1, 8 do
        hh[i], hl[i] = IV[i * 2 - 1], IV[i * 2]
    end
    hl[1] = bxor(hl[1], 0x01010040) -- 64-byte digest, no key
    local length = #message
    local padded = message .. string.rep("\0", (128 - length % 128) % 128)
    if length == 0 then padded = string.rep("\0", 128) end
    local blocks = #padded // 128
    for b = 1, blocks do
        local last = b == blocks
        compress(hh, hl, padded, (b - 1) * 128 + 1, if last then length else b * 128, last)
    end
    local out = {}
    for i = 1, 8 do
        local h, l = hh[i], hl[i]
        out[i] = string.format("%02x%02x%02x%02x%02x%02x%02x%02x", band(l, 255), band(rshift(l, 8), 255),
            band(rshift(l, 16), 255), rshift(l, 24), band(h, 255), band(rshift(h, 8), 255),
            band(rshift(h, 16), 255), rshift(h, 24))
    end
    return table.concat(out)
end

print(blake2b("abc"))
local text = string.rep("pack my box with five dozen liquor jugs ", 50)
local digest = ""
for i = 1, 360 do
    digest = blake2b(digest .. text)
end
print(digest)
