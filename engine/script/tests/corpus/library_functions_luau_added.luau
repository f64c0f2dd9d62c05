-- Library functions added to Luau's standard library (buffer.readinteger and writeinteger for
-- 64-bit integers, vector.lerp) and the smaller rules of the number functions, each run in a loop
-- so that compiled code calls them too; a line prints when its result changes.
local last = {}
local function report(name, ...)
  local parts = table.pack(...)
  for i = 1, parts.n do parts[i] = tostring(parts[i]) end
  local text = table.concat(parts, " ", 1, parts.n)
  if last[name] ~= text then
    print(name, text)
    last[name] = text
  end
end

local b = buffer.create(16)
local t = setmetatable({}, {
  __add = function(a, c) return "add " .. typeof(a) .. " " .. typeof(c) end,
  __mul = function(a, c) return "mul " .. typeof(a) .. " " .. typeof(c) end,
})
local v = vector.create(1, 2, 3)

for i = 1, 300 do
  buffer.writeinteger(b, 0, integer.create(-2))
  buffer.writeinteger(b, 8, integer.create(i // 1000 + 1))
  report("integers", buffer.readinteger(b, 0), buffer.readinteger(b, 8), buffer.readu8(b, 0), buffer.readu8(b, 7))
  report("integer errors", pcall(buffer.writeinteger, b, 0, 5, 4))
  report("integer bounds", pcall(buffer.readinteger, b, 9))
  report("nan offset", pcall(buffer.readu8, b, 0 / 0))
  buffer.writei32(b, 0, 1e20)
  buffer.writeu32(b, 4, -1e20)
  report("huge writes", buffer.readi32(b, 0), buffer.readu32(b, 4))
  report("lerp", vector.lerp(vector.zero, vector.create(10, 20, 30), 0.5), vector.lerp(v, vector.create(3, 2, 1), 0.25),
    vector.lerp(v, vector.create(7, 8, 9), 1))
  report("other operand", v + t, v * t, t * v)
  report("arshift", bit32.arshift(-8, 2^32), bit32.arshift(-8, 40), bit32.arshift(-8, 1))
end
