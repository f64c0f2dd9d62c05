-- an if with 200 branches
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
    elseif x == 65 then
        return "case65"
    elseif x == 66 then
        return "case66"
    elseif x == 67 then
        return "case67"
    elseif x == 68 then
        return "case68"
    elseif x == 69 then
        return "case69"
    elseif x == 70 then
        return "case70"
    elseif x == 71 then
        return "case71"
    elseif x == 72 then
        return "case72"
    elseif x == 73 then
        return "case73"
    elseif x == 74 then
        return "case74"
    elseif x == 75 then
        return "case75"
    elseif x == 76 then
        return "case76"
    elseif x == 77 then
        return "case77"
    elseif x == 78 then
        return "case78"
    elseif x == 79 then
        return "case79"
    elseif x == 80 then
        return "case80"
    elseif x == 81 then
        return "case81"
    elseif x == 82 then
        return "case82"
    elseif x == 83 then
        return "case83"
    elseif x == 84 then
        return "case84"
    elseif x == 85 then
        return "case85"
    elseif x == 86 then
        return "case86"
    elseif x == 87 then
        return "case87"
    elseif x == 88 then
        return "case88"
    elseif x == 89 then
        return "case89"
    elseif x == 90 then
        return "case90"
    elseif x == 91 then
        return "case91"
    elseif x == 92 then
        return "case92"
    elseif x == 93 then
        return "case93"
    elseif x == 94 then
        return "case94"
    elseif x == 95 then
        return "case95"
    elseif x == 96 then
        return "case96"
    elseif x == 97 then
        return "case97"
    elseif x == 98 then
        return "case98"
    elseif x == 99 then
        return "case99"
    elseif x == 100 then
        return "case100"
    elseif x == 101 then
        return "case101"
    elseif x == 102 then
        return "case102"
    elseif x == 103 then
        return "case103"
    elseif x == 104 then
        return "case104"
    elseif x == 105 then
        return "case105"
    elseif x == 106 then
        return "case106"
    elseif x == 107 then
        return "case107"
    elseif x == 108 then
        return "case108"
    elseif x == 109 then
        return "case109"
    elseif x == 110 then
        return "case110"
    elseif x == 111 then
        return "case111"
    elseif x == 112 then
        return "case112"
    elseif x == 113 then
        return "case113"
    elseif x == 114 then
        return "case114"
    elseif x == 115 then
        return "case115"
    elseif x == 116 then
        return "case116"
    elseif x == 117 then
        return "case117"
    elseif x == 118 then
        return "case118"
    elseif x == 119 then
        return "case119"
    elseif x == 120 then
        return "case120"
    elseif x == 121 then
        return "case121"
    elseif x == 122 then
        return "case122"
    elseif x == 123 then
        return "case123"
    elseif x == 124 then
        return "case124"
    elseif x == 125 then
        return "case125"
    elseif x == 126 then
        return "case126"
    elseif x == 127 then
        return "case127"
    elseif x == 128 then
        return "case128"
    elseif x == 129 then
        return "case129"
    elseif x == 130 then
        return "case130"
    elseif x == 131 then
        return "case131"
    elseif x == 132 then
        return "case132"
    elseif x == 133 then
        return "case133"
    elseif x == 134 then
        return "case134"
    elseif x == 135 then
        return "case135"
    elseif x == 136 then
        return "case136"
    elseif x == 137 then
        return "case137"
    elseif x == 138 then
        return "case138"
    elseif x == 139 then
        return "case139"
    elseif x == 140 then
        return "case140"
    elseif x == 141 then
        return "case141"
    elseif x == 142 then
        return "case142"
    elseif x == 143 then
        return "case143"
    elseif x == 144 then
        return "case144"
    elseif x == 145 then
        return "case145"
    elseif x == 146 then
        return "case146"
    elseif x == 147 then
        return "case147"
    elseif x == 148 then
        return "case148"
    elseif x == 149 then
        return "case149"
    elseif x == 150 then
        return "case150"
    elseif x == 151 then
        return "case151"
    elseif x == 152 then
        return "case152"
    elseif x == 153 then
        return "case153"
    elseif x == 154 then
        return "case154"
    elseif x == 155 then
        return "case155"
    elseif x == 156 then
        return "case156"
    elseif x == 157 then
        return "case157"
    elseif x == 158 then
        return "case158"
    elseif x == 159 then
        return "case159"
    elseif x == 160 then
        return "case160"
    elseif x == 161 then
        return "case161"
    elseif x == 162 then
        return "case162"
    elseif x == 163 then
        return "case163"
    elseif x == 164 then
        return "case164"
    elseif x == 165 then
        return "case165"
    elseif x == 166 then
        return "case166"
    elseif x == 167 then
        return "case167"
    elseif x == 168 then
        return "case168"
    elseif x == 169 then
        return "case169"
    elseif x == 170 then
        return "case170"
    elseif x == 171 then
        return "case171"
    elseif x == 172 then
        return "case172"
    elseif x == 173 then
        return "case173"
    elseif x == 174 then
        return "case174"
    elseif x == 175 then
        return "case175"
    elseif x == 176 then
        return "case176"
    elseif x == 177 then
        return "case177"
    elseif x == 178 then
        return "case178"
    elseif x == 179 then
        return "case179"
    elseif x == 180 then
        return "case180"
    elseif x == 181 then
        return "case181"
    elseif x == 182 then
        return "case182"
    elseif x == 183 then
        return "case183"
    elseif x == 184 then
        return "case184"
    elseif x == 185 then
        return "case185"
    elseif x == 186 then
        return "case186"
    elseif x == 187 then
        return "case187"
    elseif x == 188 then
        return "case188"
    elseif x == 189 then
        return "case189"
    elseif x == 190 then
        return "case190"
    elseif x == 191 then
        return "case191"
    elseif x == 192 then
        return "case192"
    elseif x == 193 then
        return "case193"
    elseif x == 194 then
        return "case194"
    elseif x == 195 then
        return "case195"
    elseif x == 196 then
        return "case196"
    elseif x == 197 then
        return "case197"
    elseif x == 198 then
        return "case198"
    elseif x == 199 then
        return "case199"
    else
        return "other"
    end
end
local seen = {}
for x = -1, 200, 28 do
    seen[#seen + 1] = classify(x)
end
print(table.concat(seen, ","))
print(classify(199), classify(200))
