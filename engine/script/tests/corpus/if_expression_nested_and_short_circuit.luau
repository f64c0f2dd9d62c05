local calls = 0
local function touch(v) calls += 1; return v end
local x = if touch(false) then touch(1) elseif touch(true) then (if touch(nil) then 2 else touch(3)) else touch(4)
print(x, calls)
local t = {if x == 3 then "three" else "other", n = if calls > 3 then calls else 0}
print(t[1], t.n)
