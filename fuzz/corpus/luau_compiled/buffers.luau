local i = ...
local b = buffer.create(32)
local n = type(i) == "number" and i or 7
for k = 0, 27, 4 do
  buffer.writeu32(b, k, n * 2654435761 + k)
  buffer.writef32(b, (k + 2) % 29, n / 3)
end
buffer.writei16(b, n % 31, -n)
buffer.writef64(b, 8, buffer.readf64(b, n % 25))
buffer.writestring(b, 20, tostring(n), math.min(#tostring(n), 12))
local s = 0
for k = 0, 31 do s += buffer.readi8(b, k) * k end
local ok, e = pcall(buffer.readu16, b, n % 40)
return s, buffer.readu32(b, 4), buffer.readf32(b, 2), buffer.readstring(b, 20, 4), ok, e, buffer.len(b)
