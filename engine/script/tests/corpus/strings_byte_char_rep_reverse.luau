local s = "Luau!"
print(s:byte(1, -1))
print(string.char(76, 117, 97, 117))
print(s:rep(3, ","), s:reverse(), s:len(), #s)
print(s:sub(2), s:sub(-3, -2), s:sub(10), s:sub(0))
