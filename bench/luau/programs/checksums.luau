-- CRC-32 by table, Adler-32 and FNV-1a over a generated save file: the checksums a game runs
-- over its data.
local band, bxor, rshift, lshift = bit32.band, bit32.bxor, bit32.rshift, bit32.lshift

local crcTable = table.create(256, 0)
for i = 0, 255 do
    local c = i
    for _ = 1, 8 do
        if band(c, 1) == 1 then
            c = bxor(0xEDB88320, rshift(c, 1))
        else
            c = rshift(c, 1)
        end
    end
    crcTable[i + 1] = c
end

local function crc32(data: string): number
    local crc = 0xFFFFFFFF
    for i = 1, #data do
        crc = bxor(crcTable[band(bxor(crc, string.byte(data, i)), 0xFF) + 1], rshift(crc, 8))
    end
    return bxor(crc, 0xFFFFFFFF)
end

local function adler32(data: string): number
    local a, b = 1, 0
    for i = 1, #data do
        a = (a + string.byte(data, i)) % 65521
        b = (b + a) % 65521
    end
    return bit32.bor(lshift(b, 16), a)
end

local function fnv1a(data: string): number
    local hash = 0x811C9DC5
    for i = 1, #data do
        hash = bxor(hash, string.byte(data, i))
        -- multiply by the FNV prime 16777619 = 2^24 + 403 without losing bits
        hash = (lshift(hash, 24) + hash * 403) % 0x100000000
    end
    return hash
end

local parts = {}
for i = 1, 3000 do
    parts[i] = string.format("player%d=%d,%d,%d;", i, i * 37 % 1000, i * 91 % 500, i * 13 % 77)
end
local data = table.concat(parts)

local acc = 0
for round = 1, 40 do
    local piece = string.sub(data, round * 100) .. tostring(round)
    acc = bxor(acc, crc32(piece), adler32(piece), fnv1a(piece))
end
print(#data, string.format("%08x", acc))
