local s = "héllo€"
print(utf8.len(s), #s)
for p, c in utf8.codes("aé€") do print(p, c) end
print(utf8.char(72, 233, 8364), utf8.codepoint("é"), utf8.offset(s, 3))
print(utf8.charpattern == "[\0-\x7F\xC2-\xFD][\x80-\xBF]*")
