-- Chess move generation on a 0x88 board: pseudo-legal moves, make and unmake, and a king-safety
-- test, counted by a perft search from the opening position.
local EMPTY = 0
local PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING = 1, 2, 3, 4, 5, 6
local WHITE, BLACK = 8, 16

local board = table.create(128, EMPTY)
local kingSquare = { [WHITE] = 0, [BLACK] = 0 }

local KNIGHT_STEPS = { 33, 31, 18, 14, -33, -31, -18, -14 }
local KING_STEPS = { 1, -1, 16, -16, 17, 15, -17, -15 }
local BISHOP_STEPS = { 17, 15, -17, -15 }
local ROOK_STEPS = { 1, -1, 16, -16 }

local function setup()
    local back = { ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK }
    for f = 0, 7 do
        board[f + 1] = back[f + 1] + WHITE
        board[16 + f + 1] = PAWN + WHITE
        board[96 + f + 1] = PAWN + BLACK
        board[112 + f + 1] = back[f + 1] + BLACK
    end
    kingSquare[WHITE] = 4
    kingSquare[BLACK] = 116
end

local function onBoard(sq: number): boolean
    return bit32.band(sq, 0x88) == 0
end

local function at(sq: number): number
    return board[sq + 1]
end

local function attacked(sq: number, by: number): boolean
    for _, s in KNIGHT_STEPS do
        local t = sq + s
        if onBoard(t) and at(t) == KNIGHT + by then return true end
    end
    for _, s in KING_STEPS do
        local t = sq + s
        if onBoard(t) and at(t) == KING + by then return true end
    end
    local pawnDir = if by == WHITE then -16 else 16
    for _, side in { -1, 1 } do
        local t = sq + pawnDir + side
        if onBoard(t) and at(t) == PAWN + by then return true end
    end
    for _, s in BISHOP_STEPS do
        local t = sq + s
        while onBoard(t) do
            local p = at(t)
            if p ~= EMPTY then
                if p == BISHOP + by or p == QUEEN + by then return true end
                break
            end
            t += s
        end
    end
    for _, s in ROOK_STEPS do
        local t = sq + s
        while onBoard(t) do
            local p = at(t)
            if p ~= EMPTY then
                if p == ROOK + by or p == QUEEN + by then return true end
                break
            end
            t += s
        end
    end
    return false
end

local function generate(side: number, moves: {number})
    local enemy = if side == WHITE then BLACK else WHITE
    local n = 0
    local function add(from: number, to: number)
        n += 1
        moves[n] = from * 256 + to
    end
    for sq = 0, 119 do
        if onBoard(sq) then
            local p = at(sq)
            if p ~= EMPTY and bit32.band(p, side) ~= 0 then
                local kind = bit32.band(p, 7)
                if kind == PAWN then
                    local dir = if side == WHITE then 16 else -16
                    local t = sq + dir
                    if onBoard(t) and at(t) == EMPTY then
                        add(sq, t)
                        local startRank = if side == WHITE then 1 else 6
                        if sq // 16 == startRank and at(t + dir) == EMPTY then add(sq, t + dir) end
                    end
                    for _, side2 in { -1, 1 } do
                        local c = sq + dir + side2
                        if onBoard(c) and bit32.band(at(c), enemy) ~= 0 then add(sq, c) end
                    end
                elseif kind == KNIGHT or kind == KING then
                    for _, s in (if kind == KNIGHT then KNIGHT_STEPS else KING_STEPS) do
                        local t = sq + s
                        if onBoard(t) and bit32.band(at(t), side) == 0 then add(sq, t) end
                    end
                else
                    local steps = if kind == BISHOP then BISHOP_STEPS elseif kind == ROOK then ROOK_STEPS else KING_STEPS
                    for _, s in steps do
                        local t = sq + s
                        while onBoard(t) do
                            local q = at(t)
                            if q == EMPTY then
                                add(sq, t)
                            else
                                if bit32.band(q, enemy) ~= 0 then add(sq, t) end
                                break
                            end
                            t += s
                        end
                    end
                end
            end
        end
    end
    return n
end

local function perft(side: number, depth: number): number
    if depth == 0 then return 1 end
    local moves = {}
    local n = generate(side, moves)
    local enemy = if side == WHITE then BLACK else WHITE
    local nodes = 0
    for i = 1, n do
        local m = moves[i]
        local from, to = m // 256, m % 256
        local moving, captured = board[from + 1], board[to + 1]
        board[to + 1], board[from + 1] = moving, EMPTY
        if bit32.band(moving, 7) == PAWN and (to // 16 == 7 or to // 16 == 0) then
            board[to + 1] = QUEEN + side
        end
        if bit32.band(moving, 7) == KING then kingSquare[side] = to end
        if not attacked(kingSquare[side], enemy) then
            nodes += perft(enemy, depth - 1)
        end
        if bit32.band(moving, 7) == KING then kingSquare[side] = from end
        board[from + 1], board[to + 1] = moving, captured
    end
    return nodes
end

setup()
print(perft(WHITE, 1), perft(WHITE, 2), perft(WHITE, 3), perft(WHITE, 4))
