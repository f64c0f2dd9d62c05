print(1, 1.0, -0.0, 0.1, 1/3, 2^53, 2^63, 1e15, 1e16, 123456789012)
print(100, 1e100, -1e-7, 3.14159265358979, 255 / 5)
print(tostring(10 // 3), tostring(7 % -3), tostring(-7 % 3), 2^-1074)
print(math.huge, -math.huge, 5 // 0, -5 // 0)
