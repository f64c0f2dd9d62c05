local remote = workspace.Remote
remote.OnServerEvent:Connect(function(player, ...)
    print(player.Name, ...)
end)
local t = {1, 2, x = {y = {z = Vector2.new(1, 2)}}, [Vector3.one] = UDim2.new(1, 2, 3, 4)}
remote:FireAllClients(t, Color3.new(1, 0, 0), workspace.Part, "text")
remote:FireClient(game.Players:GetPlayers()[1], t)
print(pcall(remote.FireServer, remote, t))
print(pcall(remote.FireAllClients, remote, print))
