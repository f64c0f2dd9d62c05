-- SHA-512 on pairs of 32-bit halves with bit32: 64-bit additions, rotations and shifts.
local band, bor, bxor, bnot = bit32.band, bit32.bor, bit32.bxor, bit32.bnot
local lshift, rshift = bit32.lshift, bit32.rshift

local K = {
    0x428a2f98, 0xd728ae22, 0x71374491, 0x23ef65cd, 0xb5c0fbcf, 0xec4d3b2f, 0xe9b5dba5, 0x8189dbbc,
    0x3956c25b, 0xf348b538, 0x59f111f1, 0xb605d019, 0x923f82a4, 0xaf194f9b, 0xab1c5ed5, 0xda6d8118,
    0xd807aa98, 0xa3030242, 0x12835b01, 0x45706fbe, 0x243185be, 0x4ee4b28c, 0x550c7dc3, 0xd5ffb4e2,
    0x72be5d74, 0xf27b896f, 0x80deb1fe, 0x3b1696b1, 0x9bdc06a7, 0x25c71235, 0xc19bf174, 0xcf692694,
    0xe49b69c1, 0x9ef14ad2, 0xefbe4786, 0x384f25e3, 0x0fc19dc6, 0x8b8cd5b5, 0x240ca1cc, 0x77ac9c65,
    0x2de92c6f, 0x592b0275, 0x4a7484aa, 0x6ea6e483, 0x5cb0a9dc, 0xbd41fbd4, 0x76f988da, 0x831153b5,
    0x983e5152, 0xee66dfab, 0xa831c66d, 0x2db43210, 0xb00327c8, 0x98fb213f, 0xbf597fc7, 0xbeef0ee4,
    0xc6e00bf3, 0x3da88fc2, 0xd5a79147, 0x930aa725, 0x06ca6351, 0xe003826f, 0x14292967, 0x0a0e6e70,
    0x27b70a85, 0x46d22ffc, 0x2e1b2138, 0x5c26c926, 0x4d2c6dfc, 0x5ac42aed, 0x53380d13, 0x9d95b3df,
    0x650a7354, 0x8baf63de, 0x766a0abb, 0x3c77b2a8, 0x81c2c92e, 0x47edaee6, 0x92722c85, 0x1482353b,
    0xa2bfe8a1, 0x4cf10364, 0xa81a664b, 0xbc423001, 0xc24b8b70, 0xd0f89791, 0xc76c51a3, 0x0654be30,
    0xd192e819, 0xd6ef5218, 0xd6990624, 0x5565a910, 0xf40e3585, 0x5771202a, 0x106aa070, 0x32bbd1b8,
    0x19a4c116, 0xb8d2d0c8, 0x1e376c08, 0x5141ab53, 0x2748774c, 0xdf8eeb99, 0x34b0bcb5, 0xe19b48a8,
    0x391c0cb3, 0xc5c95a63, 0x4ed8aa4a, 0xe3418acb, 0x5b9cca4f, 0x7763e373, 0x682e6ff3, 0xd6b2b8a3,
    0x748f82ee, 0x5defb2fc, 0x78a5636f, 0x43172f60, 0x84c87814, 0xa1f0ab72, 0x8cc70208, 0x1a6439ec,
    0x90befffa, 0x23631e28, 0xa4506ceb, 0xde82bde9, 0xbef9a3f7, 0xb2c67915, 0xc67178f2, 0xe372532b,
    0xca273ece, 0xea26619c, 0xd186b8c7, 0x21c0c207, 0xeada7dd6, 0xcde0eb1e, 0xf57d4f7f, 0xee6ed178,
    0x06f067aa, 0x72176fba, 0x0a637dc5, 0xa2c898a6, 0x113f9804, 0xbef90dae, 0x1b710b35, 0x131c471b,
    0x28db77f5, 0x23047d84, 0x32caab7b, 0x40c72493, 0x3c9ebe0a, 0x15c9bebc, 0x431d67c4, 0x9c100d4c,
    0x4cc5d4be, 0xcb3e42b6, 0x597f299c, 0xfc657e2a, 0x5fcb6fab, 0x3ad6faec, 0x6c44198c, 0x4a475817,
}

-- rotate right the 64-bit value (hi, lo) by n, 0 < n < 64
local function rotr(hi: number, lo: number, n: number): (number, number)
    if n < 32 then
        return bor(rshift(hi, n), lshift(lo, 32 - n)), bor(rshift(lo, n), lshift(hi, 32 - n))
    elseif n == 32 then
        return lo, hi
    else
        n -= 32
        return bor(rshift(lo, n), lshift(hi, 32 - n)), bor(rshift(hi, n), lshift(lo, 32 - n))
    end
end

local function shr(hi: number, lo: number, n: number): (number, number)
    return rshift(hi, n), bor(rshift(lo, n), lshift(hi, 32 - n))
end

local function add(ahi: number, alo: number, bhi: number, blo: number): (number, number)
    local lo = alo + blo
    local carry = if lo >= 0x100000000 then 1 else 0
    return (ahi + bhi + carry) % 0x100000000, lo % 0x100000000
end

local function sha512(message: string): string
    local H = {
        0x6a09e667, 0xf3bcc908, 0xbb67ae85, 0x84caa73b, 0x3c6ef372, 0xfe94f82b, 0xa54ff53a, 0x5f1d36f1,
        0x510e527f, 0xade682d1, 0x9b05688c, 0x2b3e6c1f, 0x1f83d9ab, 0xfb41bd6b, 0x5be0cd19, 0x137e2179,
    }
    local length = #message
    local padded = message .. "\128" .. string.rep("\0", (111 - length) % 128) .. string.rep("\0", 12)
        .. string.pack(">I4", length * 8)
    local W = table.create(160, 0)
    for chunk = 1, #padded, 128 do
        for i = 0, 15 do
            local a, b, c, d, e, f, g, h = string.byte(padded, chunk + i * 8, chunk + i * 8 + 7)
            W[i * 2 + 1] = ((a * 256 + b) * 256 + c) * 256 + d
            W[i * 2 + 2] = ((e * 256 + f) * 256 + g) * 256 + h
        end
        for i = 16, 79 do
            local h15, l15 = W[(i - 15) * 2 + 1], W[(i - 15) * 2 + 2]
            local r1h, r1l = rotr(h15, l15, 1)
            local r8h, r8l = rotr(h15, l15, 8)
            local s7h, s7l = shr(h15, l15, 7)
            local s0h, s0l = bxor(r1h, r8h, s7h), bxor(r1l, r8l, s7l)
            local h2, l2 = W[(i - 2) * 2 + 1], W[(i - 2) * 2 + 2]
            local r19h, r19l = rotr(h2, l2, 19)
            local r61h, r61l = rotr(h2, l2, 61)
            local s6h, s6l = shr(h2, l2, 6)
            local s1h, s1l = bxor(r19h, r61h, s6h), bxor(r19l, r61l, s6l)
            local th, tl = add(W[(i - 16) * 2 + 1], W[(i - 16) * 2 + 2], s0h, s0l)
            th, tl = add(th, tl, W[(i - 7) * 2 + 1], W[(i - 7) * 2 + 2])
            W[i * 2 + 1], W[i * 2 + 2] = add(th, tl, s1h, s1l)
        end
        local ah, al, bh, bl, ch, cl, dh, dl = H[1], H[2], H[3], H[4], H[5], H[6], H[7], H[8]
        local eh, el, fh, fl, gh, gl, hh, hl = H[9], H[10], H[11], H[12], H[13], H[14], H[15], H[16]
        for i = 0, 79 do
            local r14h, r14l = rotr(eh, el, 14)
            local r18h, r18l = rotr(eh, el, 18)
            local r41h, r41l = rotr(eh, el, 41)
            local S1h, S1l = bxor(r14h, r18h, r41h), bxor(r14l, r18l, r41l)
            local chh = bxor(band(eh, fh), band(bnot(eh), gh))
            local chl = bxor(band(el, fl), band(bnot(el), gl))
            local t1h, t1l = add(hh, hl, S1h, S1l)
            t1h, t1l = add(t1h, t1l, chh, chl)
            t1h, t1l = add(t1h, t1l, K[i * 2 + 1], K[i * 2 + 2])
            t1h, t1l = add(t1h, t1l, W[i * 2 + 1], W[i * 2 + 2])
            local r28h, r28l = rotr(ah, al, 28)
            local r34h, r34l = rotr(ah, al, 34)
            local r39h, r39l = rotr(ah, al, 39)
            local S0h, S0l = bxor(r28h, r34h, r39h), bxor(r28l, r34l, r39l)
            local mh = bxor(band(ah, bh), band(ah, ch), band(bh, ch))
            local ml = bxor(band(al, bl), band(al, cl), band(bl, cl))
            local t2h, t2l = add(S0h, S0l, mh, ml)
            hh, hl, gh, gl, fh, fl = gh, gl, fh, fl, eh, el
            eh, el = add(dh, dl, t1h, t1l)
            dh, dl, ch, cl, bh, bl = ch, cl, bh, bl, ah, al
            ah, al = add(t1h, t1l, t2h, t2l)
        end
        local state = { ah, al, bh, bl, ch, cl, dh, dl, eh, el, fh, fl, gh, gl, hh, hl }
        for i = 1, 16, 2 do
            H[i], H[i + 1] = add(H[i], H[i + 1], state[i], state[i + 1])
        end
    end
    local out = {}
    for i = 1, 16 do
        out[i] = string.format("%08x", H[i])
    end
    return table.concat(out)
end

print(sha512("abc"))
local text = string.rep("The quick brown fox jumps over the lazy dog. ", 40)
local digest = ""
for i = 1, 240 do
    digest = sha512(digest .. text)
end
print(digest)
