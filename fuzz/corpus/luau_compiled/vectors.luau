local i = ...
local v = vector.zero
local acc = 0
for k = 1, 200 do
  v = v + vector.create(k, -k, 0.5) * 0.25
  acc = acc + vector.dot(v, vector.one) + vector.magnitude(vector.create(k, 1, 0))
end
local t = {}
t[1] = vector.create(1, 2, 3)
return v, acc, vector.normalize(v), t[1].y, vector.cross(v, vector.one), vector.floor(v / 3), i
