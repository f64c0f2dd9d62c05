local function check(v)
    if type(v) ~= "number" then
        error("expected a number", 2)
    end
    return v
end
local ok, e = pcall(function()
    check("x")
end)
print(ok, e)
print(pcall(function() error("here") end))
print(pcall(function() error("plain", 0) end))
