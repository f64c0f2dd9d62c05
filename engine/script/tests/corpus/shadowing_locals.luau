local x = 1
local x = x + 1
do
    local x = x * 10
    print(x)
end
print(x)
local function f(x)
    local x = x .. "!"
    return x
end
print(f("hi"))
