local part = workspace.Part
local c = part.Changed:Connect(function(name) print(name) end)
part:GetPropertyChangedSignal("Position"):Once(function() c:Disconnect() end)
game:GetService("RunService").Heartbeat:Connect(function(dt) part.Transparency = dt end)
task.spawn(function() print(part.Changed:Wait()) end)
print(c.Connected, tostring(part.ChildAdded))
