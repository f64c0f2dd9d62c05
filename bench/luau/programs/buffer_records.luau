-- Saving and loading game state through a buffer: records of mixed fields written with the
-- buffer library, read back and checked, as a save file or a network packet is.
local COUNT = 5000
local entities = {}
for i = 1, COUNT do
    entities[i] = {
        id = i,
        x = i * 1.25, y = -i * 0.5, z = (i % 100) * 3.75,
        health = i % 250,
        flags = (i * 7) % 65536,
        name = "entity_" .. i,
    }
end

local function save(list): buffer
    local size = 4
    for _, e in list do
        size += 4 + 12 + 1 + 2 + 1 + #e.name
    end
    local b = buffer.create(size)
    buffer.writeu32(b, 0, #list)
    local o = 4
    for _, e in list do
        buffer.writeu32(b, o, e.id)
        buffer.writef32(b, o + 4, e.x)
        buffer.writef32(b, o + 8, e.y)
        buffer.writef32(b, o + 12, e.z)
        buffer.writeu8(b, o + 16, e.health)
        buffer.writeu16(b, o + 17, e.flags)
        buffer.writeu8(b, o + 19, #e.name)
        buffer.writestring(b, o + 20, e.name)
        o += 20 + #e.name
    end
    return b
end

local function load(b: buffer)
    local count = buffer.readu32(b, 0)
    local list = table.create(count)
    local o = 4
    for i = 1, count do
        local nameLength = buffer.readu8(b, o + 19)
        list[i] = {
            id = buffer.readu32(b, o),
            x = buffer.readf32(b, o + 4), y = buffer.readf32(b, o + 8), z = buffer.readf32(b, o + 12),
            health = buffer.readu8(b, o + 16),
            flags = buffer.readu16(b, o + 17),
            name = buffer.readstring(b, o + 20, nameLength),
        }
        o += 20 + nameLength
    end
    return list
end

local checksum = 0
local list = entities
for round = 1, 80 do
    local b = save(list)
    list = load(b)
    for _, e in list do
        e.health = (e.health + round) % 250
    end
    checksum += buffer.len(b) + list[round * 61 % COUNT + 1].x + list[round * 37 % COUNT + 1].health
end
print(string.format("%.2f", checksum))
