local part = workspace.Part
part.Position = part.Position + Vector3.new(1, 2, 3)
part.Color = Color3.fromRGB(10, 20, 30)
part.Shape = "Ball"
part.Name = "Renamed"
local copy = part:Clone()
copy.Parent = workspace
for _, d in ipairs(workspace:GetDescendants()) do print(d:GetFullName(), d:IsA("Part")) end
local folder = Instance.new("Folder", workspace)
folder:ClearAllChildren()
copy:Destroy()
print(workspace:FindFirstChild("Child", true), workspace:FindFirstChildOfClass("Part"))
