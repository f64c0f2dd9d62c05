local function identity<T>(x: T): T return x end
local n = (identity(5) :: number) + 1
local s = (identity("x") :: any) :: string
local t = {} :: {[string]: number}
t.a = n
print(n, s, t.a)
local function first<K, V>(m: {[K]: V}): V? return nil end
print(first(t))
