-- Event signals with connections made of closures: handlers connected and disconnected as
-- objects come and go, fired many times a frame, the way game code wires up its events.
local Signal = {}
Signal.__index = Signal

function Signal.new()
    return setmetatable({ handlers = {}, count = 0 }, Signal)
end

function Signal:connect(fn: (...any) -> ())
    local handlers = self.handlers
    local entry = { fn = fn, connected = true }
    table.insert(handlers, entry)
    self.count += 1
    return {
        disconnect = function()
            if entry.connected then
                entry.connected = false
                self.count -= 1
            end
        end,
    }
end

function Signal:fire(...: any)
    local handlers = self.handlers
    local live = 0
    for i = 1, #handlers do
        local entry = handlers[i]
        if entry.connected then
            entry.fn(...)
            live += 1
        end
    end
    if live * 2 < #handlers then
        local kept = {}
        for _, entry in handlers do
            if entry.connected then table.insert(kept, entry) end
        end
        self.handlers = kept
    end
end

local touched = Signal.new()
local stepped = Signal.new()
local total = 0
local objects = {}
for frame = 1, 12000 do
    -- a few objects arrive, each wiring handlers that capture it
    for k = 1, 4 do
        local obj = { id = frame * 10 + k, hits = 0 }
        obj.touchConnection = touched:connect(function(other, strength)
            obj.hits += strength
            total += other % 7
        end)
        obj.stepConnection = stepped:connect(function(dt)
            obj.hits += dt
        end)
        table.insert(objects, obj)
    end
    -- the oldest leave
    while #objects > 60 do
        local obj = table.remove(objects, 1)
        obj.touchConnection.disconnect()
        obj.stepConnection.disconnect()
        total += obj.hits
    end
    stepped:fire(1)
    for t = 1, 5 do
        touched:fire(frame + t, t)
    end
end
print(total, touched.count, stepped.count)
