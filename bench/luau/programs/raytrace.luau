-- A small ray tracer on the vector type: spheres, a plane, a light, shadows and one reflection.
type Sphere = { centre: vector, radius: number, colour: vector, shine: number }

local spheres: {Sphere} = {
    { centre = vector.create(0, 1, 6), radius = 1, colour = vector.create(0.9, 0.2, 0.2), shine = 0.3 },
    { centre = vector.create(-2.2, 0.8, 7), radius = 0.8, colour = vector.create(0.2, 0.9, 0.3), shine = 0.1 },
    { centre = vector.create(2, 1.5, 8), radius = 1.5, colour = vector.create(0.3, 0.3, 0.9), shine = 0.6 },
}
local light = vector.normalize(vector.create(-1, 2, -1.5))

local function hitSphere(origin: vector, dir: vector, s: Sphere): number
    local oc = origin - s.centre
    local b = vector.dot(oc, dir)
    local c = vector.dot(oc, oc) - s.radius * s.radius
    local disc = b * b - c
    if disc < 0 then return math.huge end
    local t = -b - math.sqrt(disc)
    if t > 1e-4 then return t end
    return math.huge
end

local function trace(origin: vector, dir: vector, depth: number): vector
    local best, hit = math.huge, nil
    for _, s in spheres do
        local t = hitSphere(origin, dir, s)
        if t < best then best, hit = t, s end
    end
    local planeT = if dir.y < 0 then -origin.y / dir.y else math.huge
    if planeT < best then
        local p = origin + dir * planeT
        local checker = (math.floor(p.x) + math.floor(p.z)) % 2
        local base = if checker == 0 then vector.create(0.8, 0.8, 0.8) else vector.create(0.2, 0.2, 0.2)
        for _, s in spheres do
            if hitSphere(p, light, s) < math.huge then return base * 0.3 end
        end
        return base
    end
    if not hit then
        return vector.create(0.5, 0.7, 1) * (0.5 + dir.y * 0.5)
    end
    local p = origin + dir * best
    local n = vector.normalize(p - hit.centre)
    local diffuse = math.max(vector.dot(n, light), 0)
    for _, s in spheres do
        if s ~= hit and hitSphere(p, light, s) < math.huge then
            diffuse *= 0.3
            break
        end
    end
    local colour = hit.colour * (0.1 + 0.9 * diffuse)
    if depth > 0 and hit.shine > 0 then
        local reflected = dir - n * (2 * vector.dot(dir, n))
        colour = colour * (1 - hit.shine) + trace(p, reflected, depth - 1) * hit.shine
    end
    return colour
end

local W, H = 800, 600
local total = vector.zero
local eye = vector.create(0, 1.5, 0)
for y = 0, H - 1 do
    for x = 0, W - 1 do
        local dir = vector.normalize(vector.create((x - W / 2) / H, (H / 2 - y) / H, 1))
        local c = trace(eye, dir, 2)
        total += vector.clamp(c, vector.zero, vector.one)
    end
end
print(string.format("%.2f %.2f %.2f", total.x, total.y, total.z))
