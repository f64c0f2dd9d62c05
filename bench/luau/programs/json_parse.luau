-- Encoding game data as JSON text and parsing it back with a hand-written recursive parser over
-- string.byte, string.find and string.sub.
local function encode(value, out: {string})
    local t = typeof(value)
    if t == "table" then
        if #value > 0 then
            table.insert(out, "[")
            for i, v in ipairs(value) do
                if i > 1 then table.insert(out, ",") end
                encode(v, out)
            end
            table.insert(out, "]")
        else
            table.insert(out, "{")
            local keys = {}
            for k in pairs(value) do table.insert(keys, k) end
            table.sort(keys)
            for i, k in keys do
                if i > 1 then table.insert(out, ",") end
                table.insert(out, string.format("%q:", k))
                encode(value[k], out)
            end
            table.insert(out, "}")
        end
    elseif t == "string" then
        table.insert(out, '"' .. value .. '"')
    elseif t == "boolean" then
        table.insert(out, tostring(value))
    else
        table.insert(out, string.format("%.14g", value))
    end
end

local Parser = {}
Parser.__index = Parser

function Parser.new(text: string)
    return setmetatable({ text = text, pos = 1 }, Parser)
end

function Parser:skip()
    local _, e = string.find(self.text, "^[ \n\r\t]*", self.pos)
    self.pos = e + 1
end

function Parser:value(): any
    self:skip()
    local c = string.byte(self.text, self.pos)
    if c == 123 then -- {
        self.pos += 1
        local result = {}
        self:skip()
        if string.byte(self.text, self.pos) == 125 then
            self.pos += 1
            return result
        end
        while true do
            self:skip()
            local key = self:value()
            self:skip()
            self.pos += 1 -- :
            result[key] = self:value()
            self:skip()
            local d = string.byte(self.text, self.pos)
            self.pos += 1
            if d == 125 then return result end
        end
    elseif c == 91 then -- [
        self.pos += 1
        local result = {}
        while true do
            table.insert(result, self:value())
            self:skip()
            local d = string.byte(self.text, self.pos)
            self.pos += 1
            if d == 93 then return result end
        end
    elseif c == 34 then -- "
        local e = string.find(self.text, '"', self.pos + 1, true)
        local s = string.sub(self.text, self.pos + 1, e - 1)
        self.pos = e + 1
        return s
    elseif c == 116 then
        self.pos += 4
        return true
    elseif c == 102 then
        self.pos += 5
        return false
    else
        local s, e = string.find(self.text, "^-?[%d%.eE+-]+", self.pos)
        self.pos = e + 1
        return tonumber(string.sub(self.text, s, e))
    end
end

local world = { players = {}, seed = 42, name = "arena" }
for i = 1, 300 do
    table.insert(world.players, {
        name = "p" .. i, score = i * 13 % 1000, alive = i % 3 ~= 0,
        pos = { i * 0.5, i * 1.5, -i }, items = { "sword", "shield", "potion" .. i % 5 },
    })
end

local checksum = 0
for round = 1, 50 do
    local out = {}
    encode(world, out)
    local text = table.concat(out)
    local back = Parser.new(text):value()
    checksum += #text + back.players[round].score + #back.players
    world.seed = round
end
print(checksum)
