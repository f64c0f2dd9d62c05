-- 64-bit integers in hot loops: FNV-1a hashing, a xorshift generator, and wrapping sums.
local FNV_OFFSET = 0xcbf29ce484222325i
local FNV_PRIME = 0x100000001b3i

local function fnv1a(text)
    local h = FNV_OFFSET
    for i = 1, #text do
        h = integer.mul(integer.bxor(h, integer.create(string.byte(text, i))), FNV_PRIME)
    end
    return h
end

for _, word in {"", "a", "hello", "The quick brown fox jumps over the lazy dog"} do
    print(word, string.format("%016x", fnv1a(word)), fnv1a(word))
end

local state = 0x9e3779b97f4a7c15i
local function nextRandom()
    local x = state
    x = integer.bxor(x, integer.lshift(x, 13i))
    x = integer.bxor(x, integer.rshift(x, 7i))
    x = integer.bxor(x, integer.lshift(x, 17i))
    state = x
    return x
end

local sum, buckets = 0i, {}
for i = 1, 2000 do
    local r = nextRandom()
    sum = integer.add(sum, r)
    local b = integer.urem(r, 8i)
    buckets[b] = (buckets[b] or 0) + 1
end
print("sum", sum, string.format("%x", sum))
for b = 0, 7 do
    print("bucket", b, buckets[integer.create(b)])
end

local acc = 1i
for i = 1, 100 do
    acc = integer.mul(acc, 3i)
end
print("3^100 mod 2^64", acc, integer.tonumber(integer.band(acc, 0xffffi)))
print("rotations", integer.lrotate(0x0123456789abcdefi, 8i), integer.rrotate(0x0123456789abcdefi, 8i))
print("counts", integer.countlz(integer.rshift(-1i, 5i)), integer.countrz(integer.lshift(1i, 40i)))
