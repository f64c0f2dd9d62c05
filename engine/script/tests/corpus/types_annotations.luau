type Point = {x: number, y: number}
export type Pair<T> = {first: T, second: T}
local function add(a: Point, b: Point): Point
    return {x = a.x + b.x, y = a.y + b.y}
end
local p: Point = add({x = 1, y = 2}, {x = 3, y = 4})
local pair: Pair<string> = {first = "a", second = "b"}
print(p.x, p.y, pair.first .. pair.second)
