local i = "outer"
for i = 1, 2 do
    local i = i * 100
    print(i)
end
print(i)
for _, v in {1, 2} do
    local v = v + 0.5
    print(v)
end
