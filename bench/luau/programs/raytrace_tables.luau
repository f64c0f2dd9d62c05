-- A ray tracer written with a Vec class of tables and operator metamethods, as scripts written
-- before the vector type do.
local Vec = {}
Vec.__index = Vec
local function V(x: number, y: number, z: number)
    return setmetatable({ x = x, y = y, z = z }, Vec)
end
Vec.__add = function(a, b) return V(a.x + b.x, a.y + b.y, a.z + b.z) end
Vec.__sub = function(a, b) return V(a.x - b.x, a.y - b.y, a.z - b.z) end
Vec.__mul = function(a, s) return V(a.x * s, a.y * s, a.z * s) end
function Vec:dot(b) return self.x * b.x + self.y * b.y + self.z * b.z end
function Vec:unit()
    local m = math.sqrt(self:dot(self))
    return V(self.x / m, self.y / m, self.z / m)
end

local spheres = {
    { c = V(0, 0, 5), r = 1, col = V(1, 0.3, 0.3) },
    { c = V(1.8, 0.3, 6), r = 0.9, col = V(0.3, 1, 0.3) },
    { c = V(-1.7, -0.2, 4.5), r = 0.7, col = V(0.3, 0.4, 1) },
    { c = V(0, -101, 5), r = 100, col = V(0.8, 0.8, 0.8) },
}
local light = V(-1, 1.5, -1):unit()

local function intersect(o, d)
    local best, hit = math.huge, nil
    for _, s in spheres do
        local oc = o - s.c
        local b = oc:dot(d)
        local c = oc:dot(oc) - s.r * s.r
        local disc = b * b - c
        if disc > 0 then
            local t = -b - math.sqrt(disc)
            if t > 1e-4 and t < best then best, hit = t, s end
        end
    end
    return best, hit
end

local W, H = 400, 300
local r, g, b = 0, 0, 0
for y = 0, H - 1 do
    for x = 0, W - 1 do
        local d = V((x - W / 2) / H, (H / 2 - y) / H, 1):unit()
        local t, s = intersect(V(0, 0, 0), d)
        if s then
            local p = d * t
            local n = (p - s.c):unit()
            local lit = math.max(n:dot(light), 0)
            local st = intersect(p, light)
            if st < math.huge then lit *= 0.2 end
            local col = s.col * (0.1 + lit)
            r += col.x; g += col.y; b += col.z
        else
            r += 0.2; g += 0.3; b += 0.5
        end
    end
end
print(string.format("%.3f %.3f %.3f", r, g, b))
