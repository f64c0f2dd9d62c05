-- vector.clamp in loops hot enough to be compiled: each component on its own, bounds that meet,
-- negative zero, NaN, and the errors for crossed bounds and for arguments that are not vectors.
local lo, hi = vector.create(-1, 0, 0.25), vector.create(1, 2, 0.25)
local sum = vector.zero
for i = 1, 300 do
    local v = vector.create(i / 50 - 3, (i % 7) - 2, i / 100)
    sum += vector.clamp(v, lo, hi)
end
print(sum.x, sum.y, sum.z)

local function show(v: vector): string
    return string.format("%s %s %s", tostring(v.x), tostring(v.y), tostring(v.z))
end

local last
for i = 1, 200 do
    last = vector.clamp(vector.create(-0, 0 / 0, 5), vector.create(0, -1, -1), vector.create(0, 1, 1))
end
print(show(last))
for i = 1, 200 do
    last = vector.clamp(vector.create(0.1, -0.1, 3), vector.zero, vector.one)
end
print(show(last))

local cases = {
    { vector.create(1, 1, 1), vector.create(2, 0, 0), vector.create(1, 1, 1) },
    { vector.create(1, 1, 1), vector.create(0, 2, 0), vector.create(1, 1, 1) },
    { vector.create(1, 1, 1), vector.create(0, 0, 2), vector.create(1, 1, 1) },
    { 1, vector.zero, vector.one },
    { vector.one, 0, vector.one },
    { vector.one, vector.zero, nil },
    { vector.one, vector.create(0 / 0, 0, 0), vector.one },
}
for _, case in cases do
    local message
    for i = 1, 100 do
        local ok, err = pcall(vector.clamp, case[1], case[2], case[3])
        message = if ok then show(err) else err
    end
    print(message)
end
