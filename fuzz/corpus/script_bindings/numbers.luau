print(math.noise(1e30, -1e30, 0 / 0), math.noise(math.huge))
local step = utf8.codes("abc")
print(step("abc", 1e300), step("abc", 0 / 0), step("abc", -1e300))
print(string.format("%d %x", 2 ^ 62, -1), bit32.lshift(1e300, 1e300), buffer.create(1e300))
