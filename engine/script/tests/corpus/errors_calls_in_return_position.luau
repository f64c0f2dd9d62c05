-- A call in return position that fails names its line and reads as any other failed call, while
-- proper tail calls stay: deep tail recursion still runs. Each case runs in a loop so that
-- compiled code meets it too; a line prints when its result changes.
local last = {}
local function report(name, ...)
  local parts = table.pack(...)
  for i = 1, parts.n do parts[i] = tostring(parts[i]) end
  local text = table.concat(parts, " ", 1, parts.n)
  if last[name] ~= text then
    print(name, text)
    last[name] = text
  end
end

local obj = {}
local function method() return obj:missingMethod() end
local function callback(cb) return cb() end
local function field() return obj.handler(1, 2) end
local function deep(n) if n > 0 then return deep(n - 1) end return "deep" end

for i = 1, 300 do
  report("method", pcall(method))
  report("nil", pcall(callback, nil))
  report("number", pcall(callback, 5))
  report("table", pcall(callback, {}))
  report("field", pcall(field))
  report("called", pcall(callback, function() return "ok" end))
end
print(deep(100000))

-- x * -1 and x / -1 keep the sign of a NaN x, compiled as interpreted.
local x = 0 / 0
local same = true
for i = 1, 300 do
  local sign = string.pack("<d", x):byte(8)
  if string.pack("<d", x * -1):byte(8) ~= sign or string.pack("<d", x / -1):byte(8) ~= sign then same = false end
end
print(same)

-- Nor does moving a negation across an operation: each of these has the sign of the negated
-- NaN, for both signs of the NaN.
local forms = {
  function(a, b) return (-a) * 3 end,
  function(a, b) return (-a) / 3 end,
  function(a, b) return (-a) * (-b) end,
  function(a, b) return (-a) - 3 end,
  function(a, b) return b - (-a) end,
  function(a, b) return (-a) + b end,
  function(a, b) return b + (-a) end,
}
local kept = true
for n, form in forms do
  for i = 1, 300 do
    local a = if i % 2 == 0 then x else -x
    if string.pack("<d", form(a, 2)):byte(8) ~= string.pack("<d", -a):byte(8) then kept = false end
  end
end
print(kept)
