local function make()
    local items = {}
    local function add(x) items[#items + 1] = x; return #items end
    local function total()
        local s = 0
        for _, v in items do s += v end
        return s
    end
    return add, total
end
local add, total = make()
add(3) add(4) add(5)
print(total(), add(10), total())
