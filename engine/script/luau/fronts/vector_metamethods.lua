-- The metamethods of the vector type that the common cases need (vectors, and numbers where Luau
-- allows them), which the compiler inlines; everything else (wrong types, other operands'
-- metamethods, errors) goes to the C functions of api_vector.cpp. A number operand is first rounded
-- to a float, as Luau does, by a store into a vector's field, and a float sum, difference, product
-- or quotient taken in double and then rounded is the float result.

local vec, type, istype, recording, C = ...
local add, sub, mul, div, unm, eq, index = C.add, C.sub, C.mul, C.div, C.unm, C.eq, C.index
local mt = {
  __add = function(a, b)
    if recording() and istype(vec, a) and istype(vec, b) then
      local r = vec(a.x + b.x, a.y + b.y, a.z + b.z) return r
    end
    return add(a, b)
  end,
  __sub = function(a, b)
    if recording() and istype(vec, a) and istype(vec, b) then
      local r = vec(a.x - b.x, a.y - b.y, a.z - b.z) return r
    end
    return sub(a, b)
  end,
  __mul = function(a, b)
    if recording() then
      if istype(vec, a) then
        if istype(vec, b) then local r = vec(a.x * b.x, a.y * b.y, a.z * b.z) return r end
        if type(b) == "number" then
          local s = vec(b, 0, 0).x
          local r = vec(a.x * s, a.y * s, a.z * s) return r
        end
      elseif type(a) == "number" and istype(vec, b) then
        local s = vec(a, 0, 0).x
        local r = vec(s * b.x, s * b.y, s * b.z) return r
      end
    end
    return mul(a, b)
  end,
  __div = function(a, b)
    if recording() then
      if istype(vec, a) then
        if istype(vec, b) then local r = vec(a.x / b.x, a.y / b.y, a.z / b.z) return r end
        if type(b) == "number" then
          local s = vec(b, 0, 0).x
          local r = vec(a.x / s, a.y / s, a.z / s) return r
        end
      elseif type(a) == "number" and istype(vec, b) then
        local s = vec(a, 0, 0).x
        local r = vec(s / b.x, s / b.y, s / b.z) return r
      end
    end
    return div(a, b)
  end,
  __unm = function(a)
    if recording() and istype(vec, a) then local r = vec(-a.x, -a.y, -a.z) return r end
    return unm(a)
  end,
  __eq = function(a, b)
    if recording() then
      return istype(vec, a) and istype(vec, b) and a.x == b.x and a.y == b.y and a.z == b.z
    end
    return eq(a, b)
  end,
  __index = function(v, k)
    if recording() and istype(vec, v) then
      if k == "X" then return v.x elseif k == "Y" then return v.y elseif k == "Z" then return v.z end
    end
    return index(v, k)
  end,
}
return mt
