-- string.sub, upper, lower, reverse and gmatch called in hot loops, on short and long strings,
-- with the arguments the library converts and the ones it refuses.
print(pcall(string.sub))
print(pcall(string.sub, "abc"))
print(pcall(string.sub, nil, 1))
print(pcall(string.sub, "abc", "x"))
print(pcall(string.sub, "abc", 2, {}))
print(pcall(function() return ("abc"):sub({}) end))
print(pcall(string.upper), pcall(string.lower, {}), pcall(string.reverse, nil))
print(pcall(string.gmatch, nil, "x"))
print(pcall(function() for x in string.gmatch("abc", "[a") do end end))

local text = string.rep("The quick brown fox jumps over the lazy dog. ", 2000)
local counts = {}
for i = 1, #text, 7 do
    local c = string.sub(text, i, i)
    counts[c] = (counts[c] or 0) + 1
end
print(counts["o"], counts[" "], counts["T"])

local pieces = {}
for i = 1, 300 do
    local a = (i * 37) % 50 - 10
    local b = (i * 11) % 70 - 20
    pieces[#pieces + 1] = string.sub("abcdefghijklmnopqrstuvwxyz", a, b)
    pieces[#pieces + 1] = ("Hello"):sub(i % 7 - 3)
    pieces[#pieces + 1] = string.sub("xyz", 1.5 + i % 3, 3.7)
    pieces[#pieces + 1] = string.sub(12345, i % 5, -1)
    pieces[#pieces + 1] = string.sub("abc", "2", "3")
end
print(#table.concat(pieces), string.sub(table.concat(pieces), 1, 60))

local long = 0
for i = 1, 40 do
    long += #string.sub(text, i, -i) + #string.upper(text) + #string.lower(text) - #string.reverse(text)
end
print(long)

local words = 0
for round = 1, 150 do
    for word in string.gmatch("alpha beta  gamma\tdelta " .. round, "%S+") do
        words += #word
    end
    for k, v in string.gmatch("a=1, b=22", "(%w+)=(%w+)") do
        words += #k + tonumber(v)
    end
end
print(words)
local it = string.gmatch("abc", "")
print(it(), it(), it(), it(), it())
print(string.upper("mixed Case 123"), string.lower("MIXED Case"), string.reverse("stressed"))

-- Ends past the length, then negative ends, on the same compiled path.
local alphabet = "abcdefghijklmnopqrstuvwxyz"
local subs, bytes = {}, 0
for i = 1, 300 do
    local a = (i * 37) % 50 - 10
    local b = (i * 11) % 70 - 20
    subs[#subs + 1] = string.sub(alphabet, a, b)
    local x, y = string.byte(alphabet, 24, b)
    bytes += (x or 0) + (y or 0)
end
print(#table.concat(subs), bytes, string.sub(table.concat(subs), 1, 80))
