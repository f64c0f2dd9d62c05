type Callback = (number, string?) -> boolean
local function call(cb: Callback, n: number): boolean
    return cb(n, nil)
end
local ok = call(function(n: number, s: string?): boolean
    return n > 2 and s == nil
end, 3)
print(ok)
local maybe: number? = nil
print(maybe == nil, typeof(maybe))
