local Queue = {}
Queue.__index = Queue
function Queue.new() return setmetatable({first = 1, last = 0, items = {}}, Queue) end
function Queue:push(v) self.last += 1; self.items[self.last] = v end
function Queue:pop()
    if self.first > self.last then return nil end
    local v = self.items[self.first]
    self.items[self.first] = nil
    self.first += 1
    return v
end
local q = Queue.new()
for i = 1, 5 do q:push(i * i) end
local out = {}
while true do
    local v = q:pop()
    if v == nil then break end
    out[#out + 1] = v
end
print(table.concat(out, " "))
local stack = {}
for c in ("([{}])"):gmatch(".") do
    if c == "(" or c == "[" or c == "{" then
        stack[#stack + 1] = c
        continue
    end
    local open = table.remove(stack)
    local pairsOk = (open == "(" and c == ")") or (open == "[" and c == "]") or (open == "{" and c == "}")
    if not pairsOk then print("mismatch") end
end
print(#stack == 0)
