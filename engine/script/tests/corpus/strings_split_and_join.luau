local csv = "a,b,,c"
local fields = csv:split(",")
print(#fields, fields[3] == "", fields[4])
local words = ("one two  three"):split(" ")
print(#words)
print(table.concat({"x", "y", "z"}, ", "), table.concat({1, 2, 3}), table.concat({}, ","))
print(table.concat({"a", "b", "c", "d"}, "-", 2, 3))
