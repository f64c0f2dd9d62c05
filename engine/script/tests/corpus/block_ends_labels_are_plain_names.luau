-- goto and continue are not reserved words in Luau
local goto = 1
local continue = 2
local t = {goto = 3, continue = 4}
print(goto + continue, t.goto, t.continue)
local function continue_(x) return x end
print(continue_(5))
