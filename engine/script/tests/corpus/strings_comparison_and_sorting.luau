local names = {"banana", "Apple", "cherry", "apple", "Banana"}
table.sort(names)
print(table.concat(names, " "))
table.sort(names, function(a, b) return a:lower() < b:lower() or (a:lower() == b:lower() and a < b) end)
print(table.concat(names, " "))
print("a" < "b", "Z" < "a", "abc" < "abd", "" < "a", "10" < "9")
