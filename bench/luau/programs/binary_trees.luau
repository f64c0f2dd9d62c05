-- Binary trees made, walked and dropped: allocation of many small tables.
local function make(depth: number)
    if depth == 0 then
        return { false, false }
    end
    depth -= 1
    return { make(depth), make(depth) }
end

local function check(tree): number
    if tree[1] then
        return 1 + check(tree[1]) + check(tree[2])
    end
    return 1
end

local MIN, MAX = 4, 14
local out = {}
local long = make(MAX)
local depth = MIN
while depth <= MAX do
    local iterations = 2 ^ (MAX - depth + MIN)
    local sum = 0
    for _ = 1, iterations do
        sum += check(make(depth))
    end
    table.insert(out, string.format("%d trees of depth %d check %d", iterations, depth, sum))
    depth += 2
end
table.insert(out, "long lived " .. check(long))
print(table.concat(out, "\n"))
