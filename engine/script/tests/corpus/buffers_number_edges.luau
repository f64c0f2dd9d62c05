-- Reads and writes of numbers at the edges, each called many times in one loop so that compiled
-- code meets every kind of argument after it was made for the first.
local b = buffer.create(16)

local function hex(buf)
  local parts = {}
  for i = 0, buffer.len(buf) - 1 do parts[#parts + 1] = string.format("%02x", buffer.readu8(buf, i)) end
  return table.concat(parts)
end

local function show(ok, v)
  if not ok then return "error: " .. tostring(v) end
  if type(v) == "number" then
    if v ~= v then return "nan" end
    if v == 0 and 1 / v < 0 then return "-0" end
    return string.format("%.17g", v)
  end
  return tostring(v)
end

-- Integers written modulo their width, from every kind of number.
local values = {0, -0, 1, -1, 127, 128, 255, 256, 300, -129, 32767, 32768, 65535, 65536, -32769,
  2^31 - 1, 2^31, -2^31, -2^31 - 1, 2^32 - 1, 2^32, 2^32 + 5, -2^32 - 5, 2^40 + 7, 2^51 - 1, 2^51, -2^51,
  2^52 + 3, 2^53, 2^60, 2.5, -2.5, 2.7, -2.7, 0.5, -0.5, 255.9, 1 / 0, -1 / 0, 0 / 0, "12", "0x10"}
local writers = {"writei8", "writeu8", "writei16", "writeu16", "writei32", "writeu32"}
local readers = {"readi8", "readu8", "readi16", "readu16", "readi32", "readu32"}
for w, name in writers do
  local write, read = buffer[name], buffer[readers[w]]
  local line = {}
  for round = 1, 3 do
    for _, v in values do
      buffer.fill(b, 0, 0xAA)
      local ok, e = pcall(function() write(b, 3, v) end)
      if round == 3 then line[#line + 1] = if ok then show(true, read(b, 3)) .. "/" .. hex(b) else show(false, e) end
    end
  end
  print(name, table.concat(line, " "))
end

-- Floats: rounding to single precision, signed zeros, infinities, NaNs of every bit pattern.
local floats = {0, -0, 0.1, -0.1, 1 / 3, 3.4028235677973366e38, 3.5e38, -3.5e38, 1e-45, 1e-46, 2^-149, 1 / 0, -1 / 0,
  0 / 0, 123456789.123, "1.5"}
for _, name in {"f32", "f64"} do
  local write, read = buffer["write" .. name], buffer["read" .. name]
  local line = {}
  for round = 1, 3 do
    for _, v in floats do
      buffer.fill(b, 0, 0)
      local ok, e = pcall(function() write(b, 5, v) end)
      if round == 3 then line[#line + 1] = if ok then show(true, read(b, 5)) .. "/" .. hex(b) else show(false, e) end
    end
  end
  print(name, table.concat(line, " "))
end
local patterns = {
  {"f32", {0x01, 0x00, 0x80, 0x7f}}, {"f32", {0xff, 0xff, 0xff, 0xff}}, {"f32", {0x00, 0x00, 0xc0, 0xff}},
  {"f32", {0x00, 0x00, 0xd8, 0xff}}, {"f32", {0x00, 0x00, 0x80, 0xff}}, {"f32", {0x00, 0x00, 0x80, 0x80}},
  {"f64", {0x01, 0, 0, 0, 0, 0, 0xf0, 0x7f}}, {"f64", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
  {"f64", {0, 0, 0, 0, 0, 0, 0xfb, 0xff}}, {"f64", {0x78, 0x56, 0x34, 0x12, 0, 0, 0xfd, 0xff}},
  {"f64", {0, 0, 0, 0, 0, 0, 0xf0, 0xff}}, {"f64", {0, 0, 0, 0, 0, 0, 0, 0x80}},
}
for round = 1, 3 do
  local line = {}
  for _, p in patterns do
    for i, byte in p[2] do buffer.writeu8(b, 7 + i, byte) end
    local v = buffer["read" .. p[1]](b, 8)
    buffer["write" .. p[1]](b, 0, v)
    line[#line + 1] = show(true, v) .. "/" .. type(v)
    if v == v then
      line[#line] ..= string.format("/%08x", buffer.readu32(b, 0))
      if p[1] == "f64" then line[#line] ..= string.format("%08x", buffer.readu32(b, 4)) end
    end
  end
  if round == 3 then print("bits", table.concat(line, " ")) end
end

-- Offsets: whole numbers inside, at and past either end, fractions, huge, strings.
local offsets = {0, 12, 13, 15, 16, 17, -1, -0, -0.5, 0.5, 12.9, 13.5, 2^31, -2^31, 2^32 + 1, 1 / 0, -1 / 0,
  "4", "x", true}
for _, name in {"readu8", "readi16", "readu32", "readf32", "readf64"} do
  local read = buffer[name]
  local line = {}
  buffer.fill(b, 0, 0x11)
  for round = 1, 3 do
    for i = 1, #offsets do
      local offset = offsets[i]
      local ok, e = pcall(function() return read(b, offset) end)
      if round == 3 then line[#line + 1] = show(ok, e) end
    end
  end
  print(name, table.concat(line, " "))
end
for _, name in {"writeu8", "writei16", "writeu32", "writef32", "writef64"} do
  local write = buffer[name]
  local line = {}
  for round = 1, 3 do
    for i = 1, #offsets do
      buffer.fill(b, 0, 0)
      local offset = offsets[i]
      local ok, e = pcall(function() write(b, offset, 7) end)
      if round == 3 then line[#line + 1] = if ok then hex(b) else show(false, e) end
    end
  end
  print(name, table.concat(line, " "))
end

-- Arguments that are not buffers, and missing ones.
local others = {{}, "buffer", 5, newproxy(true), vector.create(1, 2, 3)}
for round = 1, 3 do
  local line = {}
  for _, other in others do
    line[#line + 1] = show(pcall(function() return buffer.readu32(other, 0) end))
    line[#line + 1] = show(pcall(function() return buffer.writef64(other, 0, 1) end))
    line[#line + 1] = show(pcall(function() return buffer.len(other) end))
  end
  line[#line + 1] = show(pcall(function() return buffer.readu8() end))
  line[#line + 1] = show(pcall(function() return buffer.readu8(b) end))
  line[#line + 1] = show(pcall(function() return buffer.writeu8(b, 0) end))
  line[#line + 1] = show(pcall(function() return buffer.writef32(b, 0) end))
  line[#line + 1] = show(pcall(function() return select("#", buffer.writeu16(b, 0, 1)) end))
  if round == 3 then print("arguments", table.concat(line, " ")) end
end

-- Strings in and out: counts, empty strings, bytes past the string, numbers for strings.
local function stringCase(offset, s, count)
  buffer.fill(b, 0, 0x2e)
  local ok, e = pcall(function() buffer.writestring(b, offset, s, count) end)
  if not ok then return show(false, e) end
  return (buffer.tostring(b):gsub("%z", "\\0"))
end
local stringCases = {{0, "hello"}, {11, "hello"}, {12, "hello"}, {0, "hello", 3}, {0, "hello", 0}, {0, ""},
  {16, ""}, {17, ""}, {0, "hello", 2.5}, {0, 12345}, {1.5, "ab"},
  {-1, "ab"}, {0, "a\0b"}, {0, nil}}
for round = 1, 3 do
  local line = {}
  for _, c in stringCases do line[#line + 1] = stringCase(c[1], c[2], c[3]) end
  if round == 3 then print("writestring", table.concat(line, " ")) end
end
buffer.writestring(b, 0, "0123456789abcdef")
local readCases = {{0, 16}, {15, 1}, {16, 0}, {16, 1}, {0, 17}, {-1, 2}, {2, 2.5}, {2.5, 2}, {4, "3"}, {0}}
for round = 1, 3 do
  local line = {}
  for _, c in readCases do line[#line + 1] = show(pcall(function() return buffer.readstring(b, c[1], c[2]) end)) end
  if round == 3 then print("readstring", table.concat(line, " ")) end
end

-- Writes of one type read back as another in the same loop.
local mixed = buffer.create(8)
local sum = 0
for i = 1, 200 do
  buffer.writef32(mixed, 0, i + 0.1)
  sum += buffer.readu32(mixed, 0) % 1000 + buffer.readf32(mixed, 0)
  buffer.writei32(mixed, 4, -i)
  sum += buffer.readu32(mixed, 4) % 1000 + buffer.readu16(mixed, 6) + buffer.readi8(mixed, 4)
  buffer.writeu8(mixed, 7, i)
  sum += buffer.readi32(mixed, 4) % 1000
end
print("mixed", string.format("%.6f", sum), hex(mixed))
local zero = buffer.create(0)
print("empty", buffer.len(zero), pcall(buffer.readu8, zero, 0), buffer.readstring(zero, 0, 0) == "")
