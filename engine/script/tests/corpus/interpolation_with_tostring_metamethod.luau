local P = setmetatable({}, {__tostring = function() return "PointObject" end})
print(`value: {P}`)
print(`{1e100} {-0.0} {2^53} {0.1}`)
print(`{math.huge} {-math.huge}`)
