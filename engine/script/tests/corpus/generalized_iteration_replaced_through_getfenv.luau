-- pairs, ipairs and next replaced through the environment, where the front end cannot see it, by
-- values that give no iterator: each loop fails as iterating over that value fails. The loops run
-- many times so that compiled code meets them too; a line prints when its result changes.
local env = getfenv(1)
env.pairs = function() return "nope" end
env.ipairs = function() return nil end
env.next = "next"

local last = {}
local function report(name, ...)
  local parts = table.pack(...)
  for i = 1, parts.n do parts[i] = tostring(parts[i]) end
  local text = table.concat(parts, " ", 1, parts.n)
  if last[name] ~= text then
    print(name, text)
    last[name] = text
  end
end

for i = 1, 300 do
  report("pairs", pcall(function() for k, v in pairs({}) do end end))
  report("ipairs", pcall(function() for k, v in ipairs({}) do end end))
  report("next", pcall(function() for k, v in next, {} do end end))
end
