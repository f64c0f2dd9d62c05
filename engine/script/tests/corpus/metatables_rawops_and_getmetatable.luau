local mt = {__index = function() return "dflt" end, __metatable = "locked"}
local t = setmetatable({}, mt)
print(t.x, rawget(t, "x"), getmetatable(t))
rawset(t, "x", 1)
print(t.x, rawequal(t, t), rawlen({1, 2, 3}))
print(pcall(setmetatable, t, {}))
