type Tree = {value: number, children: {Tree}}
local function sum(t: Tree): number
    local s = t.value
    for _, c in t.children do s += sum(c) end
    return s
end
local tree: Tree = {value = 1, children = {{value = 2, children = {}}, {value = 3, children = {{value = 4, children = {}}}}}}
print(sum(tree))
type Method = typeof(sum)
local m: Method = sum
print(m({value = 9, children = {}}))
