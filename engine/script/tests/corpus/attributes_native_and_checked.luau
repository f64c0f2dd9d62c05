@native
local function square(x: number): number
    return x * x
end
@checked
function cube(x: number): number
    return x * x * x
end
local t = {
    f = @native function(a) return a + 1 end,
}
print(square(4), cube(3), t.f(1))
