-- an if with 10 branches
local function classify(x)
    if x == 0 then
        return "case0"
    elseif x == 1 then
        return "case1"
    elseif x == 2 then
        return "case2"
    elseif x == 3 then
        return "case3"
    elseif x == 4 then
        return "case4"
    elseif x == 5 then
        return "case5"
    elseif x == 6 then
        return "case6"
    elseif x == 7 then
        return "case7"
    elseif x == 8 then
        return "case8"
    elseif x == 9 then
        return "case9"
    else
        return "other"
    end
end
local seen = {}
for x = -1, 10, 1 do
    seen[#seen + 1] = classify(x)
end
print(table.concat(seen, ","))
print(classify(9), classify(10))
