local Logger = {}
Logger.__index = Logger
function Logger.new() return setmetatable({lines = {}}, Logger) end
function Logger:log(fmt, ...)
    self.lines[#self.lines + 1] = string.format(fmt, ...)
end
local l = Logger.new()
l:log("%d + %d = %d", 1, 2, 3)
l:log("%s", "plain")
print(table.concat(l.lines, "|"))
