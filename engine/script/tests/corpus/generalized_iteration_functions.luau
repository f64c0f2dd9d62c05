local function evens(limit)
    local n = 0
    return function()
        n += 2
        if n <= limit then return n end
    end
end
for v in evens(8) do print(v) end
for k, v in next, {7, 8} do print(k, v) end
