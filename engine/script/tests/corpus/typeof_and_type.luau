print(type(nil), type(1), type("s"), type({}), type(print), type(coroutine.create(print)))
print(typeof(vector.zero), typeof(buffer.create(1)), type(vector.zero))
print(typeof(setmetatable({}, {__type = "Custom"})))
