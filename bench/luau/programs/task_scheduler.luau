-- A cooperative scheduler: many threads that wait for a number of frames or for a signal and are
-- resumed by the scheduler each frame, as a game engine's task library does.
local Scheduler = {}
Scheduler.__index = Scheduler

function Scheduler.new()
    return setmetatable({ now = 0, sleeping = {}, waiting = {}, ran = 0 }, Scheduler)
end

function Scheduler:spawn(fn: (...any) -> (), ...: any)
    local co = coroutine.create(fn)
    self:resume(co, ...)
end

function Scheduler:resume(co: thread, ...: any)
    self.ran += 1
    local ok, kind, arg = coroutine.resume(co, ...)
    if not ok then error(kind) end
    if coroutine.status(co) == "dead" then return end
    if kind == "wait" then
        table.insert(self.sleeping, { co = co, at = self.now + arg })
    elseif kind == "signal" then
        local list = self.waiting[arg]
        if not list then
            list = {}
            self.waiting[arg] = list
        end
        table.insert(list, co)
    end
end

function Scheduler:fire(name: string, value: any)
    local list = self.waiting[name]
    if not list then return end
    self.waiting[name] = nil
    for _, co in list do
        self:resume(co, value)
    end
end

function Scheduler:step()
    self.now += 1
    local due = self.sleeping
    self.sleeping = {}
    for _, entry in due do
        if entry.at <= self.now then
            self:resume(entry.co, self.now)
        else
            table.insert(self.sleeping, entry)
        end
    end
end

local function wait(frames: number): number
    return coroutine.yield("wait", frames)
end

local function waitFor(signal: string): any
    return coroutine.yield("signal", signal)
end

local scheduler = Scheduler.new()
local total = 0
for i = 1, 3000 do
    scheduler:spawn(function(id)
        for k = 1, 100 do
            local at = wait(1 + (id + k) % 3)
            total += at % 7
            if k % 10 == 0 then
                local v = waitFor("tick" .. (id % 4))
                total += v
            end
        end
    end, i)
end
for frame = 1, 500 do
    scheduler:step()
    if frame % 5 == 0 then
        for s = 0, 3 do
            scheduler:fire("tick" .. s, frame % 11)
        end
    end
end
print(total, scheduler.ran)
