local function handler(e) return "handled: " .. tostring(e) end
print(xpcall(function() error("oops", 0) end, handler))
print(xpcall(function(a, b) return a + b end, handler, 2, 3))
print(xpcall(function() local t = {} ; return t.x.y end, function(e) return type(e) end))
