local i = 0
repeat
    i += 1
    local done = i * i > 50
until done
print(i)
local attempts = 0
repeat
    attempts += 1
    local value = attempts * 7 % 5
    local ok = value == 0
until ok or attempts > 10
print(attempts)
