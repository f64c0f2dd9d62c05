local store = {}
local proxy = setmetatable({}, {
    __index = function(_, k) return store[k] or ("missing " .. k) end,
    __newindex = function(_, k, v) store[k] = v and v * 2 end,
})
proxy.a = 5
print(proxy.a, proxy.b, rawget(proxy, "a"))
local defaults = setmetatable({}, {__index = {colour = "red", size = 1}})
defaults.size = 3
print(defaults.colour, defaults.size)
