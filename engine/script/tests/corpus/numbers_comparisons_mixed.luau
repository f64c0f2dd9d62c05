print(1 == 1.0, "1" == 1, 0.1 + 0.2 == 0.3, math.abs(0.1 + 0.2 - 0.3) < 1e-15)
print(tonumber("0x1F"), tonumber("  12  "), tonumber("1e3"), tonumber("abc"), tonumber("10", 2), tonumber("ff", 16))
print(tonumber(""), tonumber("1 2"), tostring(tonumber("-0")))
