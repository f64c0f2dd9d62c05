-- Tables as a code generator uses them: ordered emission, sorting, insert/remove, unpack.
local items = {}
for i = 1, 20 do items[i] = {name = "v" .. (i * 7 % 20), weight = (i * 37) % 5, index = i} end
table.sort(items, function(a, b) if a.weight ~= b.weight then return a.weight < b.weight end return a.index < b.index end)
local out = {}
for _, it in items do out[#out + 1] = it.name .. ":" .. it.weight end
print(table.concat(out, " "))
local nums = {5, 3.5, -1, 0.1 + 0.2, 1e15, -0.0, 2, 7, 3.5}
table.sort(nums)
print(table.concat(nums, " "))
table.sort(nums, function(a, b) return a > b end)
print(table.concat(nums, " "))
local words = {"pos", "Vel", "acc", "_tmp", "a1", "a10", "a2", "Z", "z", "é"}
table.sort(words)
print(table.concat(words, " "))
local list = {"a", "b", "c"}
table.insert(list, "d")
table.insert(list, 1, "z")
table.insert(list, 3, "m")
print(table.concat(list, ","), #list, table.remove(list), table.remove(list, 1), table.concat(list, ","))
print(table.remove({}), #list, table.remove(list, #list + 1), table.concat(list, ","))
print(pcall(table.insert, list, 10, "x"))
print(pcall(table.insert, list, 0, "x"))
print(table.unpack({1, 2, 3}), table.unpack({1, 2, 3}, 2), table.unpack({1, 2, 3}, 2, 5), select("#", table.unpack({}, 1, 3)))
print(select("#", nil, nil), select(2, "a", "b", "c"), select(-1, "a", "b", "c"))
local packed = table.pack(1, nil, 3)
print(packed.n, packed[1], packed[2], packed[3], #table.pack())
print(table.find({10, 20, 30, 20}, 20), table.find({10, 20, 30, 20}, 20, 3), table.find({}, 1), table.find({1, 2}, 3))
local t = table.create(3, 0)
print(#t, t[1], t[3], t[4])
local c = table.clone({1, 2, x = 3})
print(c[1], c[2], c.x, #c)
print(#{1, 2, 3, nil}, #{n = 1}, #"", next({}), rawlen({1, 2}), rawequal(t, t), rawget({5}, 1))
local keys = {}
for k in {x = 1, y = 2, [1] = "a", [2] = "b", [3] = "c"} do if type(k) == "number" then keys[#keys + 1] = k end end
table.sort(keys)
print(table.concat(keys, ","))
local sum, order = 0, {}
for i, v in ipairs({1, 2, nil, 4}) do sum += v; order[#order + 1] = i end
print(sum, table.concat(order, ","))
local arr = {}
for i = 1, 10 do arr[i] = i * i end
for i = 10, 1, -2 do table.remove(arr, i) end
print(table.concat(arr, ","), #arr)
table.move(arr, 1, 3, 2)
print(table.concat(arr, ","))
print(table.concat(table.move({1, 2, 3}, 1, 3, 1, {}), ","))
local frozen = table.freeze({1, 2})
print(table.isfrozen(frozen), pcall(function() frozen[1] = 5 end))
print(pcall(table.sort, {1, "x"}))
print(pcall(table.sort, {3, 1, 2}, function(a, b) return a.x < b end))
