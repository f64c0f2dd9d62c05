-- bit32 on a hash: the SHA-256 compression function over a generated message.
local band, bor, bxor, bnot = bit32.band, bit32.bor, bit32.bxor, bit32.bnot
local rrotate, rshift, lshift = bit32.rrotate, bit32.rshift, bit32.lshift
local K = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
}
local H = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
local w = table.create(64, 0)
local function block(seed)
    for i = 1, 16 do
        w[i] = bxor(lshift(seed, i % 13), seed * 2654435761 % 4294967296, i)
    end
    for i = 17, 64 do
        local a, b = w[i - 15], w[i - 2]
        local s0 = bxor(rrotate(a, 7), rrotate(a, 18), rshift(a, 3))
        local s1 = bxor(rrotate(b, 17), rrotate(b, 19), rshift(b, 10))
        w[i] = (w[i - 16] + s0 + w[i - 7] + s1) % 4294967296
    end
    local a, b, c, d, e, f, g, h = H[1], H[2], H[3], H[4], H[5], H[6], H[7], H[8]
    for i = 1, 64 do
        local S1 = bxor(rrotate(e, 6), rrotate(e, 11), rrotate(e, 25))
        local ch = bxor(band(e, f), band(bnot(e), g))
        local t1 = h + S1 + ch + K[i] + w[i]
        local S0 = bxor(rrotate(a, 2), rrotate(a, 13), rrotate(a, 22))
        local maj = bxor(band(a, b), band(a, c), band(b, c))
        local t2 = S0 + maj
        h, g, f, e, d, c, b, a = g, f, e, (d + t1) % 4294967296, c, b, a, (t1 + t2) % 4294967296
    end
    H[1] = bor(H[1] + a, 0)
    H[2] = bor(H[2] + b, 0)
    H[3] = bor(H[3] + c, 0)
    H[4] = bor(H[4] + d, 0)
    H[5] = bor(H[5] + e, 0)
    H[6] = bor(H[6] + f, 0)
    H[7] = bor(H[7] + g, 0)
    H[8] = bor(H[8] + h, 0)
end
for seed = 1, 20000 do
    block(seed)
end
print(string.format("%08x %08x %08x %08x", H[1], H[2], H[3], H[4]))
