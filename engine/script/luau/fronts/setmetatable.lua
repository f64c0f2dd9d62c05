-- setmetatable's common cases, where the VM's compiler sees through them. A table without a
-- metatable gets one that is marked as used already: it is appended to the holder list (so that a
-- later freeze can move it to the stand-in) and given the table by the VM's own setmetatable. A
-- table whose metatable is an ordinary one with its holders listed (the table is then in the list
-- already, see api_readonly.cpp) gets such a one, or none, as quickly, unless that metatable would
-- make the C function refuse: it has a __metatable, or it is a read-only table's own metatable
-- (its __newindex is refuse) or guard (the table is then a proxy's metatable). The last two and
-- the stand-ins are never marked as used; the checks cost little and keep the front as strict as
-- the C function whatever is marked. rawmeta is the VM's raw getmetatable: its getmetatable would
-- show a __metatable instead of the metatable. Everything else (errors included) goes to the C
-- function. The list's compaction is here too, as a loop the compiler turns into a few
-- instructions per slot; it leaves the list whole if it stops halfway (the budget), at worst with
-- repeats, which the next compaction drops.
local used, list, vmset, rawmeta, vrawget, refuse, guard, type, slow, compactRepeats, newArray, least = ...
local function compact()
  if list.repeats then return compactRepeats() end
  local h, n = list.h, list.n
  local live = 0
  for i = 1, n do
    if h[i] ~= nil then live = live + 1 end
  end
  local limit = 2 * live
  if limit < least then limit = least end
  local cap = list.cap
  local to = h
  if limit > cap or limit * 4 < cap then
    to = newArray(limit)
    cap = limit
  else
    list.repeats = true
  end
  local c = 0
  for i = 1, n do
    local e = h[i]
    if e ~= nil then
      c = c + 1
      to[c] = e
    end
  end
  if to == h then
    for i = c + 1, n do h[i] = nil end
  end
  list.h, list.n, list.cap, list.limit, list.repeats = to, c, cap, limit, false
end
list.compact = compact
return function(...)
  local t, mt = ...
  if type(t) == 'table' then
    local old = rawmeta(t)
    if old == nil then
      if used[mt] then
        local n = list.n + 1
        if n > list.limit then
          compact()
          n = list.n + 1
        end
        list.h[n] = t
        list.n = n
        local r = vmset(t, mt)
        return r
      end
      if mt == nil then local r = vmset(t, nil) return r end
    elseif used[old] == 1 and (mt == nil or used[mt]) and vrawget(old, '__metatable') == nil
        and vrawget(old, '__newindex') ~= refuse and old ~= guard then
      if mt == nil then list.repeats = true end
      local r = vmset(t, mt)
      return r
    end
  end
  return slow(...)
end
