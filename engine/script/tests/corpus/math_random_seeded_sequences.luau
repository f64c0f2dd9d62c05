-- A seed gives the same sequence of random numbers as in Luau, whole numbers in a range and
-- fractions alike; the seed is read as a whole number. Each sequence is drawn many times so that
-- compiled code draws it too.
local function draws(seed, f)
  local first
  for round = 1, 60 do
    math.randomseed(seed)
    local text = f()
    if first == nil then first = text elseif text ~= first then return "changed: " .. text end
  end
  return first
end

print(draws(42, function()
  local t = {}
  for i = 1, 5 do t[i] = math.random(1, 1000) end
  return table.concat(t, " ")
end))
print(draws(7, function()
  return string.format("%.17g %.17g", math.random(), math.random())
end))
print(draws(0, function()
  return string.format("%d %d %d", math.random(10), math.random(-5, 5), math.random(1, 2^30))
end))
print(draws(123.9, function() return tostring(math.random(100)) end))
print(pcall(math.random, 2^31))
print(pcall(math.random, 1, 2^40))
print(pcall(math.randomseed))
