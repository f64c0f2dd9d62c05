-- Sorting records with comparators: a leaderboard ordered by several keys, names with a
-- case-blind order, and a stable order kept by index.
local seed = 7
local function random(n: number): number
    seed = (seed * 16807) % 2147483647
    return seed % n
end

local syllables = { "ka", "Lo", "mi", "Nu", "ri", "So", "ta", "Ve", "zo" }
local function makeName(): string
    local parts = {}
    for i = 1, 2 + random(3) do
        parts[i] = syllables[random(#syllables) + 1]
    end
    return table.concat(parts)
end

local players = {}
for i = 1, 20000 do
    players[i] = { name = makeName(), score = random(5000), level = random(60), index = i }
end

local checksum = 0
for round = 1, 3 do
    table.sort(players, function(a, b)
        if a.score ~= b.score then return a.score > b.score end
        if a.level ~= b.level then return a.level < b.level end
        return a.index < b.index
    end)
    checksum += players[1].index + players[#players].index
    table.sort(players, function(a, b)
        local la, lb = string.lower(a.name), string.lower(b.name)
        if la ~= lb then return la < lb end
        return a.index < b.index
    end)
    checksum += players[100].index
    local numbers = table.create(#players, 0)
    for i, p in players do
        numbers[i] = p.score * 100 + p.level
    end
    table.sort(numbers)
    table.sort(numbers, function(a, b) return a > b end)
    checksum += numbers[1] + numbers[#numbers]
    for _, p in players do
        p.score = (p.score + random(100)) % 5000
    end
end
print(checksum)
