local handlers = {}
for name, value in pairs({a = 1, b = 2, c = 3}) do
    handlers[name] = function(x) return name .. ":" .. (value + x) end
end
local keys = {}
for k in handlers do keys[#keys + 1] = k end
table.sort(keys)
for _, k in keys do print(handlers[k](10)) end
