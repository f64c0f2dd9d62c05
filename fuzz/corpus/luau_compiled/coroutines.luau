local i = ...
local co = coroutine.wrap(function(a)
  local s = a
  for k = 1, 300 do s = s + coroutine.yield(s) end
  return s
end)
local r = co(1)
for k = 1, 250 do r = co(k) end
local gen = coroutine.create(function() for k = 1, 100 do coroutine.yield(k * k) end return "end" end)
local sum = 0
while true do
  local ok, v = coroutine.resume(gen)
  if v == "end" or not ok then break end
  sum = sum + v
end
return r, sum, coroutine.status(gen), i
