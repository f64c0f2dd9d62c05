local out = {}
for i = 1, 8 do
    if i % 3 == 0 then continue end
    local label = "item" .. i
    local function get() return label end
    out[#out + 1] = get
end
for _, f in out do print(f()) end
