-- LZW compression and decompression of generated text: string keys in a growing dictionary,
-- string.sub and string.char, and codes kept in arrays.
local function compress(text: string): {number}
    local dict = {}
    for i = 0, 255 do dict[string.char(i)] = i end
    local nextCode = 256
    local out = {}
    local w = ""
    for i = 1, #text do
        local c = string.sub(text, i, i)
        local wc = w .. c
        if dict[wc] then
            w = wc
        else
            table.insert(out, dict[w])
            dict[wc] = nextCode
            nextCode += 1
            w = c
        end
    end
    if w ~= "" then table.insert(out, dict[w]) end
    return out
end

local function decompress(codes: {number}): string
    local dict = {}
    for i = 0, 255 do dict[i] = string.char(i) end
    local nextCode = 256
    local w = dict[codes[1]]
    local out = { w }
    for i = 2, #codes do
        local k = codes[i]
        local entry = dict[k] or (w .. string.sub(w, 1, 1))
        table.insert(out, entry)
        dict[nextCode] = w .. string.sub(entry, 1, 1)
        nextCode += 1
        w = entry
    end
    return table.concat(out)
end

local words = { "tower", "gold", "dragon", "sword", "castle", "quest", "knight", "potion", "map", "key" }
local parts = {}
local seed = 1
for i = 1, 20000 do
    seed = (seed * 75 + 74) % 65537
    parts[i] = words[seed % #words + 1]
end
local text = table.concat(parts, " ")

local total = 0
for round = 1, 8 do
    local codes = compress(text)
    local back = decompress(codes)
    assert(back == text)
    total += #codes
end
print(#text, total)
