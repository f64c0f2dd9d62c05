-- Runs on the server when the game starts. print() output appears in the Output panel.
local block = workspace.Block

game:GetService("RunService").Heartbeat:Connect(function(dt)
    block.Orientation += Vector3.new(0, 45 * dt, 0)
end)

print("Hello from the server!")
