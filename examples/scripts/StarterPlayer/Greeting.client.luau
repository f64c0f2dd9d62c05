-- Runs on each player's machine when they join.
local player = game:GetService("Players").LocalPlayer

print(`Hello, {player.Name}!`)
