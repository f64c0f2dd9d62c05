local function fnv1a(s)
    local h = 2166136261
    for i = 1, #s do
        h = bit32.bxor(h, s:byte(i))
        h = (h * 16777619) % 2^32
    end
    return h
end
local acc = 0
for i = 1, 300 do
    acc = bit32.bxor(acc, fnv1a("item" .. i))
end
print(string.format("%08x %08x", fnv1a("hello"), acc))
