-- A dozen vector operations with compound assignment in one function, called in a loop: the
-- shape of a game's per-frame blend of several influences.
local function blend(a: vector, b: vector, t: number): vector
    local r = vector.zero
    local aa = a
    r += aa * 0.123; aa *= a
    r += aa * 0.231; aa *= b
    r += aa * 0.312; aa *= a
    r += aa * 0.132; aa *= b
    r += aa * 0.213; aa *= a
    r += aa * 0.321; aa *= b
    return r * t + b * (1 - t)
end

local sum = vector.zero
local a = vector.create(0.5, -0.25, 0.75)
local b = vector.create(0.9, 0.8, -0.7)
for i = 1, 1200000 do
    local t = (i % 100) / 100
    sum += blend(a, b, t)
    a = vector.create(b.y, a.z, (a.x + t) % 1)
end
print(string.format("%.4f %.4f %.4f", sum.x, sum.y, sum.z))
