local function tokenize(src)
    local tokens = {}
    local i = 1
    while i <= #src do
        local c = src:sub(i, i)
        if c:match("%s") then
            i += 1
            continue
        end
        local number = src:match("^%d+%.?%d*", i)
        if number then
            tokens[#tokens + 1] = "num:" .. number
            i += #number
            continue
        end
        local word = src:match("^[%a_][%w_]*", i)
        if word then
            tokens[#tokens + 1] = "id:" .. word
            i += #word
            continue
        end
        tokens[#tokens + 1] = "op:" .. c
        i += 1
    end
    return tokens
end
print(table.concat(tokenize("local x_1 = 3.25 * (y + 42)"), " "))
