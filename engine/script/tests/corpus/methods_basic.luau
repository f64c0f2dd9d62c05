local Account = {}
Account.__index = Account
function Account.new(balance) return setmetatable({balance = balance}, Account) end
function Account:deposit(v) self.balance += v; return self end
function Account:get() return self.balance end
local a = Account.new(100)
a:deposit(50):deposit(25)
print(a:get(), Account.get(a))
