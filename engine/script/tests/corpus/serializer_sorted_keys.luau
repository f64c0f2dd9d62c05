local function serialize(v, indent)
    indent = indent or ""
    if type(v) ~= "table" then
        return if type(v) == "string" then string.format("%q", v) else tostring(v)
    end
    local keys = {}
    for k in v do keys[#keys + 1] = k end
    table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
    local lines = {}
    for _, k in keys do
        lines[#lines + 1] = indent .. "  " .. tostring(k) .. " = " .. serialize(v[k], indent .. "  ")
    end
    return "{\n" .. table.concat(lines, ",\n") .. "\n" .. indent .. "}"
end
print(serialize({name = "x", list = {1, 2, {deep = true}}, n = 1.5}))
