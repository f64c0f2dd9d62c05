-- Mixing PCM sound into a buffer: several 16-bit voices with volume envelopes and panning,
-- summed into a stereo buffer, clipped and written back as 16-bit samples.
local RATE = 22050
local SECONDS = 4
local FRAMES = RATE * SECONDS

local function makeVoice(freq: number, length: number): buffer
    local b = buffer.create(length * 2)
    for i = 0, length - 1 do
        local t = i / RATE
        local s = math.sin(2 * math.pi * freq * t) * 0.6 + math.sin(2 * math.pi * freq * 2.01 * t) * 0.25
        buffer.writei16(b, i * 2, math.floor(s * 32767))
    end
    return b
end

local voices = {}
for i = 1, 6 do
    voices[i] = { data = makeVoice(110 * i * 1.5, RATE), start = (i - 1) * 9000, pan = (i - 1) / 5, volume = 0.8 - i * 0.08 }
end

local mix = buffer.create(FRAMES * 4)
local accL = table.create(FRAMES, 0)
local accR = table.create(FRAMES, 0)
for pass = 1, 15 do
    for f = 1, FRAMES do
        accL[f] = 0
        accR[f] = 0
    end
    for _, v in voices do
        local data, start = v.data, v.start + pass * 100
        local len = buffer.len(data) // 2
        local left, right = v.volume * (1 - v.pan), v.volume * v.pan
        for i = 0, len - 1 do
            local f = start + i
            if f >= FRAMES then break end
            local env = if i < 500 then i / 500 elseif i > len - 2000 then (len - i) / 2000 else 1
            local s = buffer.readi16(data, i * 2) * env
            accL[f + 1] += s * left
            accR[f + 1] += s * right
        end
    end
    for f = 0, FRAMES - 1 do
        local l = math.floor(math.clamp(accL[f + 1], -32768, 32767))
        local r = math.floor(math.clamp(accR[f + 1], -32768, 32767))
        buffer.writei16(mix, f * 4, l)
        buffer.writei16(mix, f * 4 + 2, r)
    end
end

local sum = 0
for f = 0, FRAMES - 1, 7 do
    sum += math.abs(buffer.readi16(mix, f * 4)) + buffer.readi16(mix, f * 4 + 2)
end
print(sum)
