local t = {
  a = 1,
}
error("x")
--[[ comment
]]
