local r
for i = 1, 200 do
    r = ({[-0] = "r", [1] = 1})[0]
end
print(r)
local t
for i = 1, 200 do
    t = {[true] = "t", [false] = "f", [1.5] = "x", [2] = "two"}
end
print(t[true], t[false], t[1.5], t[2])
