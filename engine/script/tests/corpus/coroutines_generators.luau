local function range(n)
    return coroutine.wrap(function()
        for i = 1, n do
            if i % 3 == 0 then continue end
            local v = i * 10
            coroutine.yield(v)
        end
    end)
end
local out = {}
for v in range(10) do out[#out + 1] = v end
print(table.concat(out, " "))
