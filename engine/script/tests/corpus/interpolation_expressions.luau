local t = {x = 1, y = {z = "deep"}}
local function f(a) return a * 10 end
print(`x={t.x} z={t.y.z} f={f(4)} len={#"abc"}`)
print(`{if t.x > 0 then "pos" else "neg"} {t.x + 0.25}`)
local list = {}
for i = 1, 3 do list[i] = `item{i}` end
print(table.concat(list, ";"))
