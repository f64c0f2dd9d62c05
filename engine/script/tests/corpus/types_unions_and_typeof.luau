type Shape = "circle" | "square"
type Value = number | string | boolean
local function describe(v: Value): string
    if typeof(v) == "number" then return "n" elseif typeof(v) == "string" then return "s" end
    return "b"
end
local s: Shape = "circle"
print(describe(1), describe("x"), describe(true), s)
local typeof_ = typeof
print(typeof_({}), typeof_(print), typeof_(nil))
