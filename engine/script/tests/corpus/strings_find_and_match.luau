local s = "key1=value1; key2=value2; flag"
for k, v in s:gmatch("(%w+)=(%w+)") do print(k, v) end
print(s:find("key2"), s:find("=", 1, true), s:match("flag$"))
print(("  trim me  "):match("^%s*(.-)%s*$") .. "|")
print(string.find("abc", "b", -10), string.find("abc", "", 10))
