local i = ...
local h = 5381
local text = string.rep("orvane", 40) .. i
for k = 1, #text do
  h = bit32.band(h * 33 + string.byte(text, k), 0xffffffff)
end
local parts = {}
for w in string.gmatch("a bb ccc dddd", "%a+") do parts[#parts + 1] = #w end
local buf = buffer.create(64)
for k = 0, 15 do buffer.writeu32(buf, k * 4, h + k) end
local b = 0
for k = 0, 15 do b = bit32.bxor(b, buffer.readu32(buf, k * 4)) end
return h, table.concat(parts, ","), b, string.format("%08x", h)
