local config = {
    name = "game",
    size = {x = 10, y = 20},
    tags = {"a", "b", [10] = "ten"},
    ["spaced key"] = true,
    [1.5] = "float key",
    nested = {{1}, {2, {3}}},
}
print(config.name, config.size.y, config.tags[2], config.tags[10], config["spaced key"], config[1.5])
print(config.nested[2][2][1], #config.tags)
local keyed = {[-0] = "zero", [1] = "one"}
print(keyed[0], keyed[1])
