-- an if with 65 branches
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
    elseif x == 10 then
        return "case10"
    elseif x == 11 then
        return "case11"
    elseif x == 12 then
        return "case12"
    elseif x == 13 then
        return "case13"
    elseif x == 14 then
        return "case14"
    elseif x == 15 then
        return "case15"
    elseif x == 16 then
        return "case16"
    elseif x == 17 then
        return "case17"
    elseif x == 18 then
        return "case18"
    elseif x == 19 then
        return "case19"
    elseif x == 20 then
        return "case20"
    elseif x == 21 then
        return "case21"
    elseif x == 22 then
        return "case22"
    elseif x == 23 then
        return "case23"
    elseif x == 24 then
        return "case24"
    elseif x == 25 then
        return "case25"
    elseif x == 26 then
        return "case26"
    elseif x == 27 then
        return "case27"
    elseif x == 28 then
        return "case28"
    elseif x == 29 then
        return "case29"
    elseif x == 30 then
        return "case30"
    elseif x == 31 then
        return "case31"
    elseif x == 32 then
        return "case32"
    elseif x == 33 then
        return "case33"
    elseif x == 34 then
        return "case34"
    elseif x == 35 then
        return "case35"
    elseif x == 36 then
        return "case36"
    elseif x == 37 then
        return "case37"
    elseif x == 38 then
        return "case38"
    elseif x == 39 then
        return "case39"
    elseif x == 40 then
        return "case40"
    elseif x == 41 then
        return "case41"
    elseif x == 42 then
        return "case42"
    elseif x == 43 then
        return "case43"
    elseif x == 44 then
        return "case44"
    elseif x == 45 then
        return "case45"
    elseif x == 46 then
        return "case46"
    elseif x == 47 then
        return "case47"
    elseif x == 48 then
        return "case48"
    elseif x == 49 then
        return "case49"
    elseif x == 50 then
        return "case50"
    elseif x == 51 then
        return "case51"
    elseif x == 52 then
        return "case52"
    elseif x == 53 then
        return "case53"
    elseif x == 54 then
        return "case54"
    elseif x == 55 then
        return "case55"
    elseif x == 56 then
        return "case56"
    elseif x == 57 then
        return "case57"
    elseif x == 58 then
        return "case58"
    elseif x == 59 then
        return "case59"
    elseif x == 60 then
        return "case60"
    elseif x == 61 then
        return "case61"
    elseif x == 62 then
        return "case62"
    elseif x == 63 then
        return "case63"
    elseif x == 64 then
        return "case64"
    else
        return "other"
    end
end
local seen = {}
for x = -1, 65, 9 do
    if x == 3 then continue end
    local c = classify(x)
    seen[#seen + 1] = c
end
print(table.concat(seen, ","))
print(classify(64), classify(65))
