-- Vector arithmetic, component reads and the vector library: particles pulled toward a centre.
local N = 200
local STEPS = 10000
local positions: {vector} = {}
local velocities: {vector} = {}
for i = 1, N do
    local a = i * 0.1
    positions[i] = vector.create(math.cos(a) * i, math.sin(a) * i, (i % 7) - 3)
    velocities[i] = vector.create(0, 0, 0)
end
local centre = vector.create(1, 2, 3)
local up = vector.create(0, 0, 1)
local dt = 0.01
local energy = 0
for _ = 1, STEPS do
    for i = 1, N do
        local p = positions[i]
        local v = velocities[i]
        local d = centre - p
        local dist = vector.magnitude(d) + 0.5
        local pull = d / (dist * dist)
        local swirl = vector.cross(d, up) * 0.01
        v = (v + (pull + swirl) * dt) * 0.999
        p += v * dt
        positions[i] = p
        velocities[i] = v
        energy += vector.dot(v, v) + p.x * 0.001 - p.y * 0.001 + p.z * 0.0001
    end
end
print(string.format("%.3f", energy))
