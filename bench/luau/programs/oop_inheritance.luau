-- Classes with inheritance three deep: constructors calling their base's, methods overridden
-- and called through the base, a shared update loop over a mixed list of objects.
local Entity = {}
Entity.__index = Entity

function Entity.new(x: number, y: number)
    local self = setmetatable({}, Entity)
    self.x, self.y = x, y
    self.alive = true
    return self
end

function Entity:update(dt: number)
    self.x += dt
end

function Entity:describe(): string
    return "entity"
end

local Mob = setmetatable({}, { __index = Entity })
Mob.__index = Mob

function Mob.new(x: number, y: number, health: number)
    local self = Entity.new(x, y)
    setmetatable(self, Mob)
    self.health = health
    self.speed = 2
    return self
end

function Mob:update(dt: number)
    Entity.update(self, dt * self.speed)
    self.y += math.sin(self.x) * dt
end

function Mob:damage(amount: number)
    self.health -= amount
    if self.health <= 0 then self.alive = false end
end

function Mob:describe(): string
    return "mob"
end

local Boss = setmetatable({}, { __index = Mob })
Boss.__index = Boss

function Boss.new(x: number, y: number)
    local self = Mob.new(x, y, 500)
    setmetatable(self, Boss)
    self.phase = 1
    return self
end

function Boss:damage(amount: number)
    Mob.damage(self, amount * 0.5)
    if self.health < 250 then self.phase = 2 end
end

function Boss:update(dt: number)
    Mob.update(self, dt * self.phase)
end

function Boss:describe(): string
    return "boss" .. self.phase
end

local kinds = {}
local score = 0
for wave = 1, 80 do
    local objects = {}
    for i = 1, 2000 do
        local r = (i * 31 + wave) % 10
        if r == 0 then
            table.insert(objects, Boss.new(i, wave))
        elseif r < 6 then
            table.insert(objects, Mob.new(i, wave, 50 + r * 10))
        else
            table.insert(objects, Entity.new(i, wave))
        end
    end
    for step = 1, 10 do
        for _, o in objects do
            o:update(0.1)
            if o.damage then o:damage(step * 3) end
        end
    end
    for _, o in objects do
        local d = o:describe()
        kinds[d] = (kinds[d] or 0) + 1
        if o.alive then score += o.x + o.y end
    end
end
print(string.format("%.3f", score), kinds.entity, kinds.mob, kinds.boss1, kinds.boss2)
