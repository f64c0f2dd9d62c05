local people = {
    {name = "Ada", age = 36}, {name = "Bob", age = 25}, {name = "Cy", age = 41}, {name = "Di", age = 30},
}
table.sort(people, function(a, b) return a.age > b.age end)
local out = {}
for _, p in people do out[#out + 1] = p.name end
print(table.concat(out, " "))
local nums = {5, 3, 9, 1, 7, 2, 8}
table.sort(nums)
print(table.concat(nums, " "))
table.sort(nums, function(a, b) return a % 3 < b % 3 or (a % 3 == b % 3 and a < b) end)
print(table.concat(nums, " "))
