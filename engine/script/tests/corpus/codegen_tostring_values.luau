-- tostring of numbers that a code generator checks for being whole, huge, tiny, negative zero,
-- not a number or infinite, and the tests such a generator makes on them.
local function isWhole(x) return x % 1 == 0 end
local function cnum(x)
  if x ~= x then return "NAN" end
  if x == math.huge then return "INFINITY" end
  if x == -math.huge then return "-INFINITY" end
  if isWhole(x) and math.abs(x) < 2^53 then
    if x == 0 and 1/x < 0 then return "-0.0" end
    return string.format("%d.0", x)
  end
  return string.format("%.17g", x)
end
local tests = {0, -0.0, 1, 2.5, -2.5, 1e300, -1e-300, 0/0, 1/0, -1/0, 2^53, 2^53 + 1, 2^52 + 0.5, 1e16, 0.1, 7/3}
for i, v in tests do
  print(i, tostring(v), cnum(v), isWhole(v), math.floor(v) == v, v == v, v ~= v, typeof(v), type(v))
end
print(tostring(1e308 * 10), tostring(-1e308 * 10), tostring(-(0/0)), tostring(0/0 * -1))
print(math.floor(-0.0), math.ceil(-0.5), math.floor(-0.5), math.ceil(0.5), 1/math.ceil(-0.5))
print(math.floor(2^53 + 0.0), math.floor(-2^60), math.floor(1e300), math.ceil(1e-300), math.floor(-1e-300))
print(math.floor(3.7), math.floor(-3.7), math.ceil(3.2), math.ceil(-3.2), math.floor(5), math.ceil(-5))
print(math.abs(-0.0), math.abs(-3), math.abs(-1/0), math.max(1, 2.5, -1), math.min(3, -0.5))
print(math.fmod(7, 3), math.fmod(-7, 3), math.fmod(7, -3), math.fmod(-7, -3), math.fmod(5.5, 2))
print(math.modf(3.7), math.modf(-3.7), math.modf(5), math.modf(-0.0))
print(math.frexp(8), math.frexp(0.1), math.frexp(-3), math.ldexp(0.5, 4), math.ldexp(1, -1074))
print(math.round(2.5), math.round(-2.5), math.round(0.49999999999999994), math.round(-0.4))
print(math.sign(-3), math.sign(0), math.sign(2.5), math.clamp(5, 1, 3), math.clamp(-1, 0, 1))
print(math.sqrt(2), math.sqrt(-1) ~= math.sqrt(-1), math.exp(1), math.log(10), math.log(8, 2), math.log10(1000))
print(math.sin(1), math.cos(1), math.tan(1), math.asin(0.5), math.acos(0.5), math.atan(1), math.atan2(1, -1))
print(math.pow(2, 0.5), 2^0.5, (-8)^(1/3) ~= (-8)^(1/3), 10^-2, 2^-1, 0^0)
print(math.huge // 1, -math.huge // 1, 5 // 0.0, -5 // 0.0, 0/0 // 1 ~= 0/0 // 1)
print(7 // 2, -7 // 2, 7 // -2, -7 // -2, 7.5 // 2, -7.5 // 2, 7 // 0.5, 1 // 0.1)
print(7 % 3, -7 % 3, 7 % -3, -7 % -3, 7.5 % 2, -7.5 % 2, 5.3 % 1, -5.3 % 1, 5 % math.huge, -5 % math.huge)
print(0 % 5, -0.0 % 5, 5 % 0 ~= 5 % 0, 1e16 % 3, 2^53 % 10, 0.1 % 0.01)
print(1e15 + 0.3, 1e15 - 0.3, 4503599627370495.5, 1 - 1e-16, 1 + 2^-52, 100 * 1.1)
print(8 / 3, -8 / 3, 1e-320 / 10, 3 * 0.1, 0.7 + 0.1, 0.1 * 0.1)
