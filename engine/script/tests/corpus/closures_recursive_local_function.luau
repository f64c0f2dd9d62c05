local function fib(n)
    if n < 2 then return n end
    return fib(n - 1) + fib(n - 2)
end
local memo = {}
local function mfib(n)
    if memo[n] then return memo[n] end
    local v = if n < 2 then n else mfib(n - 1) + mfib(n - 2)
    memo[n] = v
    return v
end
print(fib(20), mfib(80))
