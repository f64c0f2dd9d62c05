local function find(list, target)
    for i, v in list do
        if v ~= target then continue end
        local index = i
        return index
    end
    return nil
end
print(find({4, 5, 6}, 6), find({}, 1))
local function firstOdd(list)
    for _, v in ipairs(list) do
        if v % 2 == 1 then return v end
    end
end
print(firstOdd({2, 4, 7, 9}))
