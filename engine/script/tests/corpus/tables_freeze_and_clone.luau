local base = table.freeze({1, 2, inner = {3}})
print(table.isfrozen(base), pcall(function() base[1] = 5 end) == false)
base.inner[1] = 4
print(base.inner[1])
local copy = table.clone(base)
copy[1] = 100
print(copy[1], base[1], table.isfrozen(copy))
