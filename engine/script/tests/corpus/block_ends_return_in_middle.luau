local function f(x)
    if x > 0 then
        do return "positive" end
    end
    do
        local y = -x
        if y > 10 then return "very negative" end
    end
    return "small"
end
print(f(1), f(-20), f(-1))
