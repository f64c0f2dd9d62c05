local b = buffer.create(8)
buffer.fill(b, 0, 65, 4)
buffer.fill(b, 4, 66)
local c = buffer.create(8)
buffer.copy(c, 2, b, 0, 4)
print(buffer.tostring(b), buffer.readstring(c, 2, 4))
local sum = 0
for i = 0, 7 do sum += buffer.readu8(b, i) end
print(sum)
