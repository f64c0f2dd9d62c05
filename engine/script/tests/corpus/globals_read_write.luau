counter = 0
local function bump() counter += 1 end
for i = 1, 5 do bump() end
print(counter, rawget(getfenv(), "counter"))
undefinedGlobal = nil
print(undefinedGlobal, type(some_undefined_name))
local G = getfenv()
print(G.counter)
