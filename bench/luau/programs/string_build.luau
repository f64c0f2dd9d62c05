-- Building text: a report of rows made with string.format, interpolation, rep and concat,
-- then escaped and wrapped, as a game's chat log or leaderboard does.
local names = { "Ava", "Bo", "Cyrus", "Dana", "Eli", "Fay", "Gus", "Hana" }

local function pad(text: string, width: number): string
    return text .. string.rep(" ", width - #text)
end

local function escape(text: string): string
    return (string.gsub(text, "[<>&]", { ["<"] = "&lt;", [">"] = "&gt;", ["&"] = "&amp;" }))
end

local total = 0
for round = 1, 80 do
    local lines = {}
    for i = 1, 1000 do
        local name = names[i % #names + 1]
        local score = (i * 7919 + round) % 100000
        local line = `{pad(name, 8)}|{string.format("%6d", score)}|{string.format("%5.1f%%", score / 1000)}|`
        if score % 3 == 0 then
            line ..= " <best> & " .. string.upper(name)
        end
        lines[#lines + 1] = escape(line)
    end
    local text = table.concat(lines, "\n")
    local words = 0
    for _ in string.gmatch(text, "%S+") do
        words += 1
    end
    total += #text + words
end
print(total)
