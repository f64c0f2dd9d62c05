print(pcall(assert, false, "custom message"))
print(pcall(assert, nil))
print(assert(1, "unused"), select("#", assert(1, 2, 3)))
