-- Table-heavy search: full minimax over tic-tac-toe, then a sieve and a memo table.
local LINES = {
    {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 4, 7}, {2, 5, 8}, {3, 6, 9}, {1, 5, 9}, {3, 5, 7},
}
local function winner(board)
    for _, line in ipairs(LINES) do
        local a = board[line[1]]
        if a ~= 0 and a == board[line[2]] and a == board[line[3]] then
            return a
        end
    end
    return 0
end
local nodes = 0
local function minimax(board, player, depth)
    nodes = nodes + (1)
    local w = winner(board)
    if w ~= 0 then
        return w * (10 - depth)
    end
    local best = player == 1 and -100 or 100
    local moved = false
    for i = 1, 9 do
        if board[i] == 0 then
            moved = true
            board[i] = player
            local score = minimax(board, -player, depth + 1)
            board[i] = 0
            if player == 1 then
                if score > best then best = score end
            else
                if score < best then best = score end
            end
        end
    end
    if moved then return best end return 0
end
local board = {0, 0, 0, 0, 0, 0, 0, 0, 0}
local score = minimax(board, 1, 0)
board[5] = 1
score = score + (minimax(board, -1, 1))

local function sieve(n)
    local composite = {}
    local count = 0
    for i = 2, n do
        if not composite[i] then
            count = count + (1)
            for j = i * i, n, i do
                composite[j] = true
            end
        end
    end
    return count
end
local primes = 0
for _ = 1, 10 do
    primes = primes + (sieve(200000))
end

local memo = {}
local function paths(r, c)
    if r == 0 or c == 0 then return 1 end
    local key = r .. "," .. c
    local known = memo[key]
    if known then return known end
    local v = paths(r - 1, c) + paths(r, c - 1)
    memo[key] = v
    return v
end
local p = 0
for i = 1, 60 do
    table.clear(memo)
    p = p + (paths(i, 60) % 1000)
end
print(score, nodes, primes, p)
