local obj = {n = 0}
function obj:add(k) self.n += k; return self end
function obj.static(x) return x * 2 end
local name = "add"
obj[name](obj, 3)
obj:add(1):add(2)
print(obj.n, obj.static(4))
local t = {inner = obj}
t.inner:add(10)
print(t.inner.n)
