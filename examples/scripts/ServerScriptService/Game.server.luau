-- The example game's rules: players paint the block, and crates fall from the sky.
local Players = game:GetService("Players")
local ReplicatedStorage = game:GetService("ReplicatedStorage")

local announce = ReplicatedStorage.Announce
local paint = ReplicatedStorage.Paint
local block = workspace.Block

Players.PlayerAdded:Connect(function(player)
	announce:FireAllClients(player.Name .. " joined the game")
end)

-- A player asks to paint the block; anything but a colour is ignored.
paint.OnServerEvent:Connect(function(player, color)
	if typeof(color) ~= "Color3" then
		return
	end
	block.Color = color
	announce:FireAllClients(player.Name .. " painted the block")
end)

-- Every few seconds a crate drops somewhere over the baseplate; each is cleared away after a while.
task.spawn(function()
	while true do
		local crate = Instance.new("Part")
		crate.Name = "Crate"
		crate.Size = Vector3.new(2, 2, 2)
		crate.Position = Vector3.new(math.random(-24, 24), 40, math.random(-24, 24))
		crate.Color = Color3.new(0.55, 0.35, 0.2)
		crate.Parent = workspace
		task.delay(30, function()
			crate:Destroy()
		end)
		task.wait(5)
	end
end)
