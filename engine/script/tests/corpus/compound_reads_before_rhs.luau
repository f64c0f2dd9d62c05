local t = {v = 1}
local function bump() t.v = 100; return 1 end
t.v += bump()
print(t.v)
local a = 1
local function change() a = 50; return 2 end
a += change()
print(a)
