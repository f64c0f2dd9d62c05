-- the target's table and key are evaluated once, before the right-hand side
local log = {}
local t = {10, 20, 30}
local function key(k) log[#log + 1] = "key" .. k; return k end
local function tbl() log[#log + 1] = "tbl"; return t end
local function val(v) log[#log + 1] = "val" .. v; return v end
tbl()[key(2)] += val(5)
tbl()[key(3)] *= val(2)
print(t[1], t[2], t[3])
print(table.concat(log, ","))
