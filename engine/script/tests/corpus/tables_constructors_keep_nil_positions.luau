-- A table constructor's array part holds every position it was given, nil among them: # and
-- table.unpack see all of them for literal constructors, {...} and {f()}. Each case runs in a loop
-- long enough for compiled code to build the tables too; a line prints when its result changes.
local function f(...) local t = {...}; return #t, select("#", ...), table.unpack(t) end
local function g() return 1, nil, 3 end
local function h(...) return #{...} end
local function defer(fn, ...)
  local args = {...}
  return function() return fn(table.unpack(args)) end
end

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

for i = 1, 300 do
  report("varargs", f(1, nil, 3))
  report("literals", #{1, nil, 3}, #{nil, nil, 3}, #{i, nil, i}, #{nil}, #{1, nil})
  report("calls", #{g()}, #{0, g()}, #{g(), g()})
  report("counts", h(1, nil, nil, 4), h(nil), h(1, 2), h(i, nil, i, nil, nil, i))
  report("deferred", defer(function(a, b, c) return a, b, c end, "a", nil, "c")())
  local args = {i, nil, i + 1}
  local n = 0
  for j = 1, #args do n += 1 end
  report("loop", n)
end
