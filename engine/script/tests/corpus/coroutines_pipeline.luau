local function producer(items)
    return coroutine.wrap(function()
        for _, item in items do coroutine.yield(item) end
    end)
end
local function filter(source, pred)
    return coroutine.wrap(function()
        for item in source do
            if pred(item) then coroutine.yield(item) end
        end
    end)
end
local function map(source, f)
    return coroutine.wrap(function()
        for item in source do coroutine.yield(f(item)) end
    end)
end
local results = {}
for v in map(filter(producer({1, 2, 3, 4, 5, 6, 7, 8}), function(x) return x % 2 == 0 end), function(x) return x * x end) do
    results[#results + 1] = v
end
print(table.concat(results, ","))
