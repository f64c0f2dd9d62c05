-- math on audio-style work: mixing samples with clamping and rounding, and a rotation loop.
local floor, sqrt, sin, cos, abs = math.floor, math.sqrt, math.sin, math.cos, math.abs
local max, min, clamp, sign = math.max, math.min, math.clamp, math.sign
local RATE = 8000
local function mix(seconds)
    local n = RATE * seconds
    local peak, sum = 0, 0
    for i = 1, n do
        local t = i / RATE
        local a = sin(t * 440 * 6.283185307179586) * 0.6
        local b = cos(t * 660 * 6.283185307179586) * 0.5
        local s = clamp(a + b, -1, 1)
        local q = floor(s * 32767 + 0.5)
        peak = max(peak, abs(q))
        sum = sum + (min(q, 30000) * sign(q))
    end
    return peak + sum % 1000
end
local function rotate(steps)
    local x, y = 1.0, 0.0
    local acc = 0
    for i = 1, steps do
        local angle = (i % 360) * 0.017453292519943295
        local c, s = cos(angle), sin(angle)
        x, y = x * c - y * s, x * s + y * c
        local len = sqrt(x * x + y * y)
        x, y = x / len, y / len
        acc = acc + (floor(abs(x) * 1000))
    end
    return acc
end
local total = 0
for _ = 1, 40 do
    total = total + (mix(5))
    total = total + (rotate(30000))
end
print(string.format("%.0f", total))
