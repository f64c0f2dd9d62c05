local List = {}
List.__index = List
function List.new() return setmetatable({head = nil, size = 0}, List) end
function List:push(v) self.head = {value = v, next = self.head}; self.size += 1 end
function List:reverse()
    local prev, node = nil, self.head
    while node do
        local nxt = node.next
        node.next = prev
        prev = node
        node = nxt
    end
    self.head = prev
end
function List:items()
    local out, node = {}, self.head
    while node do out[#out + 1] = node.value; node = node.next end
    return table.concat(out, ",")
end
local l = List.new()
for i = 1, 6 do l:push(i) end
print(l:items(), l.size)
l:reverse()
print(l:items())
