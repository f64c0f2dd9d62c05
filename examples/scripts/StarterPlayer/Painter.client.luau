-- Shows what the server announces, and paints the block in a colour of this player's own.
local ReplicatedStorage = game:GetService("ReplicatedStorage")

ReplicatedStorage.Announce.OnClientEvent:Connect(function(text)
	print(text)
end)

task.wait(2)
ReplicatedStorage.Paint:FireServer(Color3.new(math.random(), math.random(), math.random()))
