-- continue at several depths of blocks inside one loop body
local out = {}
for i = 1, 10 do
    do
        do
            if i == 3 then continue end
        end
        local a = i
        if a > 5 then
            do
                if a == 7 then continue end
            end
        end
    end
    local b = i * i
    local function describe()
        return tostring(b)
    end
    out[#out + 1] = describe()
end
print(table.concat(out, ","))
