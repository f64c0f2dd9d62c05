local pos = vector.create(0, 0, 0)
local vel = vector.create(1, 2, 0.5)
local gravity = vector.create(0, -0.25, 0)
for step = 1, 300 do
    pos += vel * 0.01
    vel += gravity * 0.01
end
print(string.format("%.4f %.4f %.4f", pos.x, pos.y, pos.z))
local list = {}
for i = 1, 10 do list[i] = vector.create(i, i * 2, i * 3) end
local sum = vector.zero
for _, v in list do sum += v end
print(sum)
