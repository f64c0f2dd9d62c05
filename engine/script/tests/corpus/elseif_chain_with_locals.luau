local function grade(score)
    local letter
    if score >= 90 then
        local bonus = score - 90
        letter = "A" .. (if bonus > 5 then "+" else "")
    elseif score >= 80 then
        letter = "B"
    elseif score >= 70 then
        local near = score >= 78
        letter = if near then "C+" else "C"
    elseif score >= 60 then
        letter = "D"
    else
        letter = "F"
    end
    return letter
end
for _, s in {99, 91, 85, 79, 71, 65, 10} do print(s, grade(s)) end
