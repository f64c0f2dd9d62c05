local Range = {}
Range.__iter = function(self)
    local i = self.from - 1
    return function()
        i += 1
        if i <= self.to then return i, i * i end
        return nil
    end
end
local r = setmetatable({from = 3, to = 6}, Range)
for i, sq in r do print(i, sq) end
