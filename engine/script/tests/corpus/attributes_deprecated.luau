@deprecated
local function old() return "old" end
print(old())
