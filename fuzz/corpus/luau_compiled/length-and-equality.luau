local i = ...
local answer = 3
local mt = {__len = function(t, extra) return extra == nil and answer or -1 end}
local t = setmetatable({1, 2}, mt)
local s = 0
for k = 1, 200 do
  s = s + #t + #"abc" + #{k}
  if k == 120 then answer = 2.5 end
  if k == 150 then mt.__len = nil end
end
answer = "x"
mt.__len = function() return answer end
local ok, err = pcall(function() return #t end)
local calls = 0
local eq = {__eq = function(a, b) calls = calls + 1 return calls % 3 end}
local a, b = setmetatable({}, eq), setmetatable({}, eq)
local hits = 0
for k = 1, 200 do
  if a == a then hits = hits + 1 end
  if a ~= b then hits = hits + 100 end
  if k == 170 then eq.__eq = nil end
end
return s, ok, err, hits, calls, rawequal(a, a), table.find({a}, a), #table.freeze({1, 2, i})
