-- The vector library's recorded forms, which the compiler inlines: vectors are the VM's foreign
-- data (see api_vector.cpp). The arithmetic is Luau's float arithmetic: each product and sum is
-- rounded to a float by a store into a vector's field (the sum or product of two floats computed in
-- double and then rounded is the float result), and numbers are rounded before they take part. ceil
-- is -floor(-x): the interpreter's own ceil loses the sign of a zero result (ceil(-0.6) gives 0, not
-- -0).

local vec, type, istype, recording, sqrt, floor, abs, atan2, C = ...
local function float(n) local r = vec(n, 0, 0) return r.x end
local function dot(a, b)
  local p = vec(a.x * b.x, a.y * b.y, a.z * b.z)
  local r = float(float(p.x + p.y) + p.z)
  return r
end
local function cross(a, b)
  local p = vec(a.y * b.z, a.z * b.x, a.x * b.y)
  local q = vec(a.z * b.y, a.x * b.z, a.y * b.x)
  local r = vec(p.x - q.x, p.y - q.y, p.z - q.z) return r
end
local function sign(x)
  if x > 0 then return 1 elseif x < 0 then return -1 end
  return 0
end
local slow = {
  create = C.create, magnitude = C.magnitude, normalize = C.normalize, cross = C.cross, dot = C.dot,
  angle = C.angle, floor = C.floor, ceil = C.ceil, abs = C.abs, sign = C.sign, clamp = C.clamp,
}
C.create = function(...)
  if recording() then
    local x, y, z = ...
    if type(x) == "number" and type(y) == "number" then
      if z == nil then local r = vec(x, y, 0) return r end
      if type(z) == "number" then local r = vec(x, y, z) return r end
    end
  end
  return slow.create(...)
end
C.magnitude = function(...)
  if recording() then
    local v = ...
    if istype(vec, v) then local r = float(sqrt(dot(v, v))) return r end
  end
  return slow.magnitude(...)
end
C.normalize = function(...)
  if recording() then
    local v = ...
    if istype(vec, v) then
      local inv = float(1 / float(sqrt(dot(v, v))))
      local r = vec(v.x * inv, v.y * inv, v.z * inv) return r
    end
  end
  return slow.normalize(...)
end
C.cross = function(...)
  if recording() then
    local a, b = ...
    if istype(vec, a) and istype(vec, b) then local r = cross(a, b) return r end
  end
  return slow.cross(...)
end
C.dot = function(...)
  if recording() then
    local a, b = ...
    if istype(vec, a) and istype(vec, b) then local r = dot(a, b) return r end
  end
  return slow.dot(...)
end
C.angle = function(...)
  if recording() then
    local a, b, axis = ...
    if istype(vec, a) and istype(vec, b) and (axis == nil or istype(vec, axis)) then
      local c = cross(a, b)
      local result = atan2(float(sqrt(dot(c, c))), dot(a, b))
      if axis ~= nil and dot(c, axis) < 0 then result = -result end
      return result
    end
  end
  return slow.angle(...)
end
C.floor = function(...)
  if recording() then
    local v = ...
    if istype(vec, v) then local r = vec(floor(v.x), floor(v.y), floor(v.z)) return r end
  end
  return slow.floor(...)
end
C.ceil = function(...)
  if recording() then
    local v = ...
    if istype(vec, v) then local r = vec(-floor(-v.x), -floor(-v.y), -floor(-v.z)) return r end
  end
  return slow.ceil(...)
end
C.abs = function(...)
  if recording() then
    local v = ...
    if istype(vec, v) then local r = vec(abs(v.x), abs(v.y), abs(v.z)) return r end
  end
  return slow.abs(...)
end
C.sign = function(...)
  if recording() then
    local v = ...
    if istype(vec, v) then local r = vec(sign(v.x), sign(v.y), sign(v.z)) return r end
  end
  return slow.sign(...)
end
local function clamp(x, lo, hi)
  if x < lo then return lo elseif x > hi then return hi end
  return x
end
C.clamp = function(...)
  if recording() then
    local v, lo, hi = ...
    if istype(vec, v) and istype(vec, lo) and istype(vec, hi) and lo.x <= hi.x and lo.y <= hi.y and lo.z <= hi.z then
      local r = vec(clamp(v.x, lo.x, hi.x), clamp(v.y, lo.y, hi.y), clamp(v.z, lo.z, hi.z)) return r
    end
  end
  return slow.clamp(...)
end
