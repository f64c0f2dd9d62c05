-- A small generator of C text from a description of rigid bodies, written the way a compiler of
-- one language to another writes numbers, names and blocks, with a checksum of what it wrote.
local bodies = {
  {name = "ground", mass = 0, position = {0, -1, 0}, size = {100, 2, 100}, restitution = 0.2},
  {name = "crate", mass = 12.5, position = {1.25, 4, -3.75}, size = {1, 1, 1}, restitution = 0.35},
  {name = "ball", mass = 0.1 + 0.2, position = {1/3, 10, 2/3}, size = {0.5, 0.5, 0.5}, restitution = 0.9},
  {name = "plank", mass = 1e-3, position = {-0.0, 2^-10, 1e6}, size = {4, 0.1, 0.25}, restitution = 1/7},
}
local function cfloat(x)
  if x ~= x then return "NAN" end
  if x == math.huge or x == -math.huge then return (x < 0 and "-" or "") .. "INFINITY" end
  if x % 1 == 0 and math.abs(x) < 2^24 then
    if x == 0 and 1 / x < 0 then return "-0.0f" end
    return string.format("%d.0f", x)
  end
  return string.format("%.9g", x) .. "f"
end
local function cdouble(x)
  local text = string.format("%.17g", x)
  if not text:find("[%.eEn]") then text ..= ".0" end
  return text
end
local lines = {}
local function emit(depth, fmt, ...)
  lines[#lines + 1] = string.rep("    ", depth) .. (select("#", ...) > 0 and string.format(fmt, ...) or fmt)
end
emit(0, "/* generated: %d bodies */", #bodies)
emit(0, "#include <math.h>")
emit(0, "typedef struct { float x, y, z; } vec3;")
local order = {}
for i, b in bodies do order[i] = b end
table.sort(order, function(a, b) return a.name < b.name end)
for _, b in order do
  local id = b.name:upper():gsub("[^%w]", "_")
  emit(0, "static const float %s_MASS = %s;", id, cfloat(b.mass))
  emit(0, "static const double %s_RESTITUTION = %s;", id, cdouble(b.restitution))
  local parts = {}
  for axis, v in b.position do parts[axis] = cfloat(v) end
  emit(0, "static const vec3 %s_POSITION = {%s};", id, table.concat(parts, ", "))
  emit(0, "static const float %s_HALF[3] = {%s};", id, table.concat({cfloat(b.size[1] / 2), cfloat(b.size[2] / 2), cfloat(b.size[3] / 2)}, ", "))
end
emit(0, "void step(vec3 *p, vec3 *v, float dt) {")
for i, b in bodies do
  if b.mass > 0 then
    emit(1, "/* %s: inverse mass %s */", b.name, cdouble(1 / b.mass))
    emit(1, "v[%d].y -= %s * dt;", i - 1, cfloat(9.81))
    emit(1, "p[%d].x += v[%d].x * dt; p[%d].y += v[%d].y * dt;", i - 1, i - 1, i - 1, i - 1)
    emit(1, "if (p[%d].y < %s) { p[%d].y = %s; v[%d].y *= -%s; }", i - 1, cfloat(b.size[2] / 2), i - 1,
      cfloat(b.size[2] / 2), i - 1, cdouble(b.restitution))
  end
end
emit(0, "}")
local text = table.concat(lines, "\n")
print(text)
local sum = 0
for i = 1, #text do sum = (sum * 31 + text:byte(i)) % 2147483647 end
print("checksum", sum, #text, #lines)
-- The same numbers through every route to text, which must agree.
for _, b in bodies do
  local m = b.mass
  assert(tostring(m) == m .. "" and tostring(m) == string.format("%s", m) and tostring(m) == `{m}`, tostring(m))
  print(b.name, m, `{m}`, m .. "", string.format("%s|%.14g|%.17g", m, m, m), table.concat({m, m}, ";"))
end
