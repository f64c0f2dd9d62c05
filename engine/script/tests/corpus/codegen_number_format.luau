-- Numbers written out by a code generator: %.17g, %g, %d and the plain tostring text.
local values = {0, -0.0, 1, -1, 0.5, 0.1, 0.1 + 0.2, 1/3, 2/3, 100, 1e15, 1e16, 1e21, 1e22, 2^53, 2^53 + 2,
  2^63, 2^64, 1e-5, 1e-7, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 123.456, -987.654321,
  3.14159265358979, math.pi, -math.pi, 9.81, 0.0001, 1e100, 12345678.9, 0.3, 1e-300 * 1e-10, 6.02214076e23}
for _, v in values do
  print(tostring(v), v .. "", string.format("%.17g|%g|%.3g|%.10g|%e|%.3e", v, v, v, v, v, v))
end
for _, v in {0, 1, -1, 42, 2^31, -2^31, 2^53, -2^53, 1e15, 3.0, -7.0} do
  print(string.format("%d|%5d|%-5d|%05d|%+d|% d|%i|%x|%X|%o", v, v, v, v, v, v, v, math.abs(v), math.abs(v), math.abs(v)))
end
print(string.format("%5.1f|%-8.3f|%08.2f|%+.2f|%.0f|%.0f|%.0f|%.0f", 3.14159, 2.5, -1.5, 0.005, 0.5, 1.5, 2.5, -0.5))
print(string.format("%f|%.20f|%.15f", 1/3, 0.1, 2^-30))
print(string.format("%g|%g|%g|%g|%g|%g", 100000, 1000000, 1e-4, 1e-5, 0.00012345, 123456789))
print(string.format("%G|%E|%.2G", 1e-10, 12345.678, 0.000012345))
print(string.format("%s|%s|%s|%s", 1e15, 0.1 + 0.2, -0.0, 2^63))
print(string.format("%10s|%-10s|%.2s", 1.5, 2.25, 3.125))
print(string.format("%%|%c%c%c", 65, 66, 67))
print(string.format("%q", 0.1), string.format("%q", 1e100), string.format("%q", 42), string.format("%q", -0.0))
print(string.format("%q", 1/0), string.format("%q", -1/0), string.format("%q", 0/0))
print(string.format("%.17g %.17g %.17g", 1/0, -1/0, 0/0), string.format("%d", -0.0))
print(string.format("%5s|%-5s|%5.1s", "ab", "ab", "ab"))
print(pcall(string.format, "%d", 3.5))
print(pcall(string.format, "%d", "x"))
print(pcall(string.format, "%d", "10"))
print(pcall(string.format, "%y", 1))
print(pcall(string.format, "%", 1))
print(pcall(string.format, "%d"))
print(pcall(string.format, "%10.100f", 1))
print(pcall(string.format, "%123d", 1))
print(string.format("%x", 2^40), pcall(string.format, "%x", -1))
print(string.format("%d", 2^63 - 1024), pcall(string.format, "%d", 2^63))
print(string.format("%d", -2^63))
print(pcall(string.format, "%a", 1))
