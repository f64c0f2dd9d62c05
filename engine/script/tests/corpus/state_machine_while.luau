local input = "aabbbcaab"
local state, i, transitions = "start", 1, {}
while i <= #input do
    local c = input:sub(i, i)
    i += 1
    if state == "start" then
        state = if c == "a" then "inA" else "other"
    elseif state == "inA" then
        if c == "a" then continue end
        state = if c == "b" then "inB" else "other"
    elseif state == "inB" then
        if c == "b" then continue end
        state = "start"
    else
        state = "start"
    end
    transitions[#transitions + 1] = state
end
print(table.concat(transitions, " "))
