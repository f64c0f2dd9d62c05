-- A producer, a chain of transforming stages and a consumer, each a coroutine driven by resume:
-- the shape of a streaming parser or an animation pipeline.
local function producer(count: number)
    return coroutine.create(function()
        for i = 1, count do
            coroutine.yield({ id = i, value = (i * 7919) % 1000 })
        end
        return nil
    end)
end

local function stage(source: thread, transform: (any) -> any?)
    return coroutine.create(function()
        while true do
            local ok, item = coroutine.resume(source)
            if not ok or item == nil then
                return nil
            end
            local out = transform(item)
            if out ~= nil then
                coroutine.yield(out)
            end
        end
    end)
end

local function run(count: number): (number, number)
    local chain = producer(count)
    chain = stage(chain, function(item)
        item.value = item.value * 3 + 1
        return item
    end)
    chain = stage(chain, function(item)
        if item.value % 5 == 0 then return nil end
        return item
    end)
    chain = stage(chain, function(item)
        return { id = item.id, value = item.value // 2, tag = "v" .. (item.value % 10) }
    end)
    local sum, seen = 0, 0
    while true do
        local ok, item = coroutine.resume(chain)
        if not ok or item == nil then break end
        sum += item.value
        seen += 1
    end
    return sum, seen
end

local sum, seen = 0, 0
for _ = 1, 15 do
    local s, n = run(40000)
    sum += s
    seen += n
end
print(sum, seen)
