local s = "Hello World"
print(s:upper(), s:lower(), s:len(), s:sub(1, 5), s:rep(2, "-"))
print(("%d-%s"):format(5, "x"), ("abc"):byte(2))
local parts = s:split(" ")
print(#parts, parts[2])
