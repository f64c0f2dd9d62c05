-- A workload of the kinds real games and tools run: code generation for a small register
-- machine, big-number arithmetic, sorting, text processing, classes, coroutines, vectors, a
-- data format, matrices, graphs, varargs and closures. Every section hashes what it computes;
-- the script returns one line per section. Each section runs several rounds, so that its loops
-- and functions run compiled where the compiler takes them.

local H = {}

local function mix(h, b)
	h = bit32.bxor(bit32.lrotate(h, 5), b)
	return (h * 33 + b) % 4294967296
end

function H.str(h, s)
	for i = 1, #s do
		h = mix(h, string.byte(s, i))
	end
	return mix(h, #s % 256)
end

function H.num(h, n)
	return H.str(h, string.format("%.17g", n))
end

function H.any(h, v)
	local t = type(v)
	if t == "number" then
		return H.num(h, v)
	elseif t == "string" then
		return H.str(h, v)
	elseif t == "boolean" then
		return mix(h, v and 1 or 2)
	elseif t == "nil" then
		return mix(h, 3)
	elseif t == "vector" then
		return H.num(H.num(H.num(h, v.x), v.y), v.z)
	elseif t == "table" then
		local keys = {}
		for k in pairs(v) do
			keys[#keys + 1] = k
		end
		table.sort(keys, function(a, b)
			local ta, tb = type(a), type(b)
			if ta ~= tb then
				return ta < tb
			end
			if ta == "number" or ta == "string" then
				return a < b
			end
			return false
		end)
		h = mix(h, 4)
		for _, k in ipairs(keys) do
			h = H.any(H.any(h, k), v[k])
		end
		return h
	end
	return H.str(h, t)
end

local function lcg(seed)
	local state = seed % 2147483648
	return function(m)
		state = (state * 1103515245 + 12345) % 2147483648
		if m then
			return state % m
		end
		return state
	end
end

---------------------------------------------------------------------------------------------------
-- 1. A register machine: an instruction set, an assembler that writes bytes, a decoder and an
-- interpreter, and a code generator that turns expression trees and loops into its code.
---------------------------------------------------------------------------------------------------

local Machine = {}

local OPS = {
	"nop", "loadk", "move", "add", "sub", "mul", "div", "mod",
	"neg", "band", "bor", "bxor", "shl", "shr", "not_", "lt",
	"le", "eq", "jmp", "jz", "jnz", "call", "ret", "push",
	"pop", "load", "store", "inc", "dec", "min", "max", "abs",
	"sqr", "idiv", "clamp", "sel", "swap", "cmp", "rol", "ror",
	"popcnt", "halt", "out", "hash", "len", "loadi", "addi", "muli",
}
local OPCODE = {}
for i, name in ipairs(OPS) do
	OPCODE[name] = i - 1
end
Machine.OPS = OPS
Machine.OPCODE = OPCODE

-- Each instruction is four bytes: opcode, a, b, c (c doubles as a signed 8-bit immediate).
function Machine.assemble(code)
	local b = buffer.create(#code * 4)
	for i, ins in ipairs(code) do
		local at = (i - 1) * 4
		buffer.writeu8(b, at, OPCODE[ins[1]])
		buffer.writeu8(b, at + 1, ins[2] or 0)
		buffer.writeu8(b, at + 2, ins[3] or 0)
		buffer.writei8(b, at + 3, ins[4] or 0)
	end
	return b
end

function Machine.decode(b)
	local code = table.create(buffer.len(b) // 4)
	for at = 0, buffer.len(b) - 4, 4 do
		code[#code + 1] = {
			OPS[buffer.readu8(b, at) + 1],
			buffer.readu8(b, at + 1),
			buffer.readu8(b, at + 2),
			buffer.readi8(b, at + 3),
		}
	end
	return code
end

function Machine.disassemble(code)
	local lines = {}
	for i, ins in ipairs(code) do
		lines[i] = string.format("%04d %-6s %3d %3d %4d", i, ins[1], ins[2], ins[3], ins[4])
	end
	return table.concat(lines, "\n")
end

local function u16(x)
	return bit32.band(x, 0xffff)
end

local function popcount(x)
	x = bit32.band(x, 0xffffffff)
	local n = 0
	while x ~= 0 do
		x = bit32.band(x, x - 1)
		n += 1
	end
	return n
end

local handlers = {}

handlers.nop = function(vm, a, b, c) end
handlers.loadk = function(vm, a, b, c)
	vm.r[a] = vm.k[b + 1] or 0
end
handlers.move = function(vm, a, b, c)
	vm.r[a] = vm.r[b]
end
handlers.add = function(vm, a, b, c)
	vm.r[a] = (vm.r[b] + vm.r[c % 64]) % 4294967296
end
handlers.sub = function(vm, a, b, c)
	vm.r[a] = (vm.r[b] - vm.r[c % 64]) % 4294967296
end
handlers.mul = function(vm, a, b, c)
	vm.r[a] = u16(vm.r[b]) * u16(vm.r[c % 64])
end
handlers.div = function(vm, a, b, c)
	local d = vm.r[c % 64]
	vm.r[a] = if d ~= 0 then math.floor(vm.r[b] / d * 1000) / 1000 else 0
end
handlers.mod = function(vm, a, b, c)
	local d = vm.r[c % 64]
	vm.r[a] = if d ~= 0 then vm.r[b] % d else 0
end
handlers.neg = function(vm, a, b, c)
	vm.r[a] = (-vm.r[b]) % 4294967296
end
handlers.band = function(vm, a, b, c)
	vm.r[a] = bit32.band(vm.r[b], vm.r[c % 64])
end
handlers.bor = function(vm, a, b, c)
	vm.r[a] = bit32.bor(vm.r[b], vm.r[c % 64])
end
handlers.bxor = function(vm, a, b, c)
	vm.r[a] = bit32.bxor(vm.r[b], vm.r[c % 64])
end
handlers.shl = function(vm, a, b, c)
	vm.r[a] = bit32.lshift(vm.r[b], c % 32)
end
handlers.shr = function(vm, a, b, c)
	vm.r[a] = bit32.rshift(vm.r[b], c % 32)
end
handlers.not_ = function(vm, a, b, c)
	vm.r[a] = bit32.bnot(vm.r[b])
end
handlers.lt = function(vm, a, b, c)
	vm.r[a] = if vm.r[b] < vm.r[c % 64] then 1 else 0
end
handlers.le = function(vm, a, b, c)
	vm.r[a] = if vm.r[b] <= vm.r[c % 64] then 1 else 0
end
handlers.eq = function(vm, a, b, c)
	vm.r[a] = if vm.r[b] == vm.r[c % 64] then 1 else 0
end
handlers.jmp = function(vm, a, b, c)
	vm.pc += c
end
handlers.jz = function(vm, a, b, c)
	if vm.r[a] == 0 then
		vm.pc += c
	end
end
handlers.jnz = function(vm, a, b, c)
	if vm.r[a] ~= 0 then
		vm.pc += c
	end
end
handlers.call = function(vm, a, b, c)
	table.insert(vm.stack, vm.pc)
	vm.pc += c
end
handlers.ret = function(vm, a, b, c)
	local back = table.remove(vm.stack)
	if back == nil then
		vm.halted = true
	else
		vm.pc = back
	end
end
handlers.push = function(vm, a, b, c)
	vm.stack[#vm.stack + 1] = vm.r[a]
end
handlers.pop = function(vm, a, b, c)
	local n = #vm.stack
	vm.r[a] = vm.stack[n] or 0
	vm.stack[n] = nil
end
handlers.load = function(vm, a, b, c)
	vm.r[a] = vm.mem[vm.r[b] + c] or 0
end
handlers.store = function(vm, a, b, c)
	vm.mem[vm.r[b] + c] = vm.r[a]
end
handlers.inc = function(vm, a, b, c)
	vm.r[a] += 1
end
handlers.dec = function(vm, a, b, c)
	vm.r[a] -= 1
end
handlers.min = function(vm, a, b, c)
	vm.r[a] = math.min(vm.r[b], vm.r[c % 64])
end
handlers.max = function(vm, a, b, c)
	vm.r[a] = math.max(vm.r[b], vm.r[c % 64])
end
handlers.abs = function(vm, a, b, c)
	vm.r[a] = math.abs(vm.r[b])
end
handlers.sqr = function(vm, a, b, c)
	local x = u16(vm.r[b])
	vm.r[a] = x * x
end
handlers.idiv = function(vm, a, b, c)
	local d = vm.r[c % 64]
	vm.r[a] = if d ~= 0 then vm.r[b] // d else 0
end
handlers.clamp = function(vm, a, b, c)
	local lo = vm.r[b]
	vm.r[a] = math.clamp(vm.r[a], lo, lo + c % 64)
end
handlers.sel = function(vm, a, b, c)
	vm.r[a] = if vm.r[a] ~= 0 then vm.r[b] else vm.r[c % 64]
end
handlers.swap = function(vm, a, b, c)
	vm.r[a], vm.r[b] = vm.r[b], vm.r[a]
end
handlers.cmp = function(vm, a, b, c)
	local x, y = vm.r[b], vm.r[c % 64]
	vm.r[a] = if x < y then -1 elseif x > y then 1 else 0
end
handlers.rol = function(vm, a, b, c)
	vm.r[a] = bit32.lrotate(vm.r[b], c % 32)
end
handlers.ror = function(vm, a, b, c)
	vm.r[a] = bit32.rrotate(vm.r[b], c % 32)
end
handlers.popcnt = function(vm, a, b, c)
	vm.r[a] = popcount(vm.r[b])
end
handlers.halt = function(vm, a, b, c)
	vm.halted = true
end
handlers.out = function(vm, a, b, c)
	vm.out[#vm.out + 1] = vm.r[a]
end
handlers.hash = function(vm, a, b, c)
	vm.h = mix(vm.h, vm.r[a] % 256)
end
handlers.len = function(vm, a, b, c)
	vm.r[a] = #vm.out
end
handlers.loadi = function(vm, a, b, c)
	vm.r[a] = b * 128 + c
end
handlers.addi = function(vm, a, b, c)
	vm.r[a] = vm.r[b] + c
end
handlers.muli = function(vm, a, b, c)
	vm.r[a] = vm.r[b] * c
end

for _, name in ipairs(OPS) do
	assert(handlers[name], name)
end

function Machine.new(k)
	local r = {}
	for i = 0, 63 do
		r[i] = 0
	end
	return { r = r, k = k or {}, pc = 1, stack = {}, mem = {}, out = {}, h = 2166136261 % 4294967296, halted = false, steps = 0, counts = {} }
end

function Machine.run(vm, code, limit)
	local dispatch = {}
	for i, ins in ipairs(code) do
		dispatch[i] = handlers[ins[1]]
	end
	while not vm.halted and vm.steps < limit do
		local pc = vm.pc
		local ins = code[pc]
		if ins == nil then
			break
		end
		vm.pc = pc + 1
		vm.steps += 1
		local name = ins[1]
		vm.counts[name] = (vm.counts[name] or 0) + 1
		dispatch[pc](vm, ins[2], ins[3], ins[4])
	end
	return vm
end

local Gen = {}
Gen.__index = Gen

function Gen.new()
	return setmetatable({ code = {}, k = {}, kindex = {}, top = 8, labels = {} }, Gen)
end

function Gen:emit(op, a, b, c)
	local code = self.code
	code[#code + 1] = { op, a or 0, b or 0, c or 0 }
	return #code
end

function Gen:const(v)
	local i = self.kindex[v]
	if i == nil then
		self.k[#self.k + 1] = v
		i = #self.k - 1
		self.kindex[v] = i
	end
	return i
end

function Gen:alloc()
	local r = self.top
	assert(r < 60, "out of registers")
	self.top = r + 1
	return r
end

function Gen:release(n)
	self.top -= n
end

function Gen:number(reg, v)
	if v >= -64 and v < 64 and v == math.floor(v) then
		self:emit("loadi", reg, 0, v)
	elseif v >= 0 and v < 128 * 256 and v == math.floor(v) then
		self:emit("loadi", reg, v // 128, v % 128)
	else
		self:emit("loadk", reg, self:const(v))
	end
end

-- e: a number, or {op, left, right}, or {"reg", r}
function Gen:expr(e)
	if type(e) == "number" then
		local r = self:alloc()
		self:number(r, e)
		return r
	end
	if e[1] == "reg" then
		local r = self:alloc()
		self:emit("move", r, e[2])
		return r
	end
	local l = self:expr(e[2])
	local r = self:expr(e[3])
	self:emit(e[1], l, l, r)
	self:release(1)
	return l
end

function Gen:jumpTo(op, reg, target)
	local at = self:emit(op, reg, 0, 0)
	self.code[at][4] = target - at - 1
	return at
end

function Gen:patch(at, target)
	self.code[at][4] = target - at - 1
end

local BINARY = { "add", "sub", "mul", "band", "bor", "bxor", "min", "max", "mod", "idiv", "lt", "le", "eq", "cmp" }

local function randomTree(rand, depth)
	if depth == 0 or rand(4) == 0 then
		local kind = rand(3)
		if kind == 0 then
			return rand(60) - 30
		elseif kind == 1 then
			return rand(30000)
		end
		return rand(1000000) * 7 + 0.5
	end
	return { BINARY[rand(#BINARY) + 1], randomTree(rand, depth - 1), randomTree(rand, depth - 1) }
end

local Payloads = {}

function Payloads.expressions(seed)
	local rand = lcg(seed)
	local g = Gen.new()
	for _ = 1, 12 do
		local r = g:expr(randomTree(rand, 4))
		g:emit("out", r)
		g:emit("hash", r)
		g:release(1)
	end
	g:emit("halt")
	return g
end

function Payloads.squares(seed)
	local g = Gen.new()
	local n = 40 + seed % 50
	g:number(0, n)
	g:number(1, 0)
	g:number(2, 1)
	local top = #g.code + 1
	g:emit("sqr", 3, 2)
	g:emit("add", 1, 1, 3)
	g:emit("inc", 2)
	g:emit("le", 4, 2, 0)
	g:jumpTo("jnz", 4, top)
	g:emit("out", 1)
	g:emit("halt")
	return g
end

function Payloads.collatz(seed)
	local g = Gen.new()
	local first = 1 + seed % 17
	g:number(0, first)
	g:number(10, first + 25)
	g:number(11, 1)
	g:number(12, 2)
	g:number(13, 3)
	local outer = #g.code + 1
	g:emit("move", 1, 0)
	g:number(2, 0)
	local inner = #g.code + 1
	g:emit("eq", 3, 1, 11)
	local exit = g:emit("jnz", 3, 0, 0)
	g:emit("mod", 4, 1, 12)
	local odd = g:emit("jnz", 4, 0, 0)
	g:emit("idiv", 1, 1, 12)
	local join = g:emit("jmp", 0, 0, 0)
	g:patch(odd, #g.code + 1)
	g:emit("mul", 1, 1, 13)
	g:emit("inc", 1)
	g:patch(join, #g.code + 1)
	g:emit("inc", 2)
	g:jumpTo("jmp", 0, inner)
	g:patch(exit, #g.code + 1)
	g:emit("out", 2)
	g:emit("store", 2, 0, 0)
	g:emit("inc", 0)
	g:emit("lt", 5, 0, 10)
	g:jumpTo("jnz", 5, outer)
	g:emit("halt")
	return g
end

function Payloads.gcd(seed)
	local g = Gen.new()
	local rand = lcg(seed * 31 + 7)
	for _ = 1, 6 do
		g:number(0, rand(30000) + 1)
		g:number(1, rand(30000) + 1)
		local top = #g.code + 1
		g:emit("eq", 3, 1, 20)
		local done = g:emit("jnz", 3, 0, 0)
		g:emit("mod", 2, 0, 1)
		g:emit("move", 0, 1)
		g:emit("move", 1, 2)
		g:jumpTo("jmp", 0, top)
		g:patch(done, #g.code + 1)
		g:emit("out", 0)
		g:emit("hash", 0)
	end
	g:emit("halt")
	return g
end

function Payloads.sieve(seed)
	local g = Gen.new()
	local n = 60 + seed % 40
	g:number(0, 2)
	g:number(9, n)
	g:number(8, 1)
	local outer = #g.code + 1
	g:emit("load", 1, 0, 0)
	local composite = g:emit("jnz", 1, 0, 0)
	g:emit("out", 0)
	g:emit("add", 2, 0, 0)
	local inner = #g.code + 1
	g:emit("le", 3, 2, 9)
	local past = g:emit("jz", 3, 0, 0)
	g:emit("store", 8, 2, 0)
	g:emit("add", 2, 2, 0)
	g:jumpTo("jmp", 0, inner)
	g:patch(past, #g.code + 1)
	g:patch(composite, #g.code + 1)
	g:emit("inc", 0)
	g:emit("le", 4, 0, 9)
	g:jumpTo("jnz", 4, outer)
	g:emit("len", 5)
	g:emit("out", 5)
	g:emit("halt")
	return g
end

function Payloads.subroutines(seed)
	local g = Gen.new()
	g:number(0, 1 + seed % 9)
	g:number(6, 0)
	g:number(7, 20)
	local loop = #g.code + 1
	local callAt = g:emit("call", 0, 0, 0)
	g:emit("inc", 6)
	g:emit("lt", 5, 6, 7)
	g:jumpTo("jnz", 5, loop)
	g:emit("halt")
	local sub = #g.code + 1
	g:patch(callAt, sub)
	g:emit("rol", 1, 0, 7)
	g:emit("bxor", 0, 0, 1)
	g:emit("popcnt", 2, 0)
	g:emit("ror", 3, 0, 3)
	g:emit("not_", 4, 3)
	g:emit("shr", 4, 4, 5)
	g:emit("out", 2)
	g:emit("hash", 4)
	g:emit("addi", 0, 0, 13)
	g:emit("ret")
	return g
end

local function sectionMachine(round)
	local h = 7
	for _, name in ipairs({ "expressions", "squares", "collatz", "gcd", "sieve", "subroutines" }) do
		for seed = 1, 6 do
			local g = Payloads[name](seed + round * 11)
			local bytes = Machine.assemble(g.code)
			local decoded = Machine.decode(bytes)
			local text = Machine.disassemble(decoded)
			assert(text == Machine.disassemble(g.code), "round trip")
			local vm = Machine.run(Machine.new(g.k), decoded, 20000)
			h = H.str(h, name)
			h = H.num(h, vm.steps)
			h = H.num(h, vm.h)
			for _, v in ipairs(vm.out) do
				h = H.num(h, v)
			end
			h = H.any(h, vm.counts)
			h = H.str(h, buffer.tostring(bytes))
		end
	end
	return h
end

---------------------------------------------------------------------------------------------------
-- 2. Big numbers: little-endian limbs of base 10^7.
---------------------------------------------------------------------------------------------------

local Big = {}
Big.__index = Big
local BASE = 10000000

function Big.from(n)
	local limbs = {}
	repeat
		limbs[#limbs + 1] = n % BASE
		n = n // BASE
	until n == 0
	return setmetatable({ limbs = limbs }, Big)
end

function Big.__add(a, b)
	local x, y, out = a.limbs, b.limbs, {}
	local carry = 0
	for i = 1, math.max(#x, #y) do
		local s = (x[i] or 0) + (y[i] or 0) + carry
		if s >= BASE then
			out[i] = s - BASE
			carry = 1
		else
			out[i] = s
			carry = 0
		end
	end
	if carry > 0 then
		out[#out + 1] = carry
	end
	return setmetatable({ limbs = out }, Big)
end

function Big.__mul(a, b)
	if type(b) == "number" then
		local out, carry = {}, 0
		for i, limb in ipairs(a.limbs) do
			local p = limb * b + carry
			out[i] = p % BASE
			carry = p // BASE
		end
		while carry > 0 do
			out[#out + 1] = carry % BASE
			carry //= BASE
		end
		return setmetatable({ limbs = out }, Big)
	end
	local x, y, out = a.limbs, b.limbs, {}
	for i = 1, #x + #y do
		out[i] = 0
	end
	for i = 1, #x do
		local carry = 0
		local xi = x[i]
		for j = 1, #y do
			local cur = out[i + j - 1] + xi * y[j] + carry
			carry = cur // BASE
			out[i + j - 1] = cur % BASE
		end
		local k = i + #y
		while carry > 0 do
			local cur = out[k] + carry
			carry = cur // BASE
			out[k] = cur % BASE
			k += 1
		end
	end
	while #out > 1 and out[#out] == 0 do
		out[#out] = nil
	end
	return setmetatable({ limbs = out }, Big)
end

function Big.__eq(a, b)
	if #a.limbs ~= #b.limbs then
		return false
	end
	for i = 1, #a.limbs do
		if a.limbs[i] ~= b.limbs[i] then
			return false
		end
	end
	return true
end

function Big.__lt(a, b)
	if #a.limbs ~= #b.limbs then
		return #a.limbs < #b.limbs
	end
	for i = #a.limbs, 1, -1 do
		if a.limbs[i] ~= b.limbs[i] then
			return a.limbs[i] < b.limbs[i]
		end
	end
	return false
end

function Big.divSmall(a, d)
	local out, rem = {}, 0
	for i = #a.limbs, 1, -1 do
		local cur = rem * BASE + a.limbs[i]
		out[i] = cur // d
		rem = cur % d
	end
	while #out > 1 and out[#out] == 0 do
		out[#out] = nil
	end
	return setmetatable({ limbs = out }, Big), rem
end

function Big.__tostring(a)
	local parts = { tostring(a.limbs[#a.limbs]) }
	for i = #a.limbs - 1, 1, -1 do
		parts[#parts + 1] = string.format("%07d", a.limbs[i])
	end
	return table.concat(parts)
end

local function sectionBig(round)
	local h = 11
	local f = Big.from(1)
	for i = 2, 120 + round do
		f = f * i
	end
	h = H.str(h, tostring(f))
	local a, b = Big.from(0), Big.from(1)
	for _ = 1, 400 + round * 3 do
		a, b = b, a + b
	end
	h = H.str(h, tostring(b))
	local p = Big.from(1)
	for _ = 1, 200 do
		p = p * 2
	end
	h = H.str(h, tostring(p))
	local sq = p * p
	h = H.num(h, #tostring(sq))
	local q, r = Big.divSmall(sq, 97)
	h = H.num(H.str(h, tostring(q)), r)
	h = H.any(h, a < b)
	h = H.any(h, (a + b) == (b + a))
	local digits = 0
	for c in string.gmatch(tostring(f), "%d") do
		digits += tonumber(c)
	end
	return H.num(h, digits)
end

---------------------------------------------------------------------------------------------------
-- 3. Sorting.
---------------------------------------------------------------------------------------------------

local function quicksort(t, lo, hi, less)
	while lo < hi do
		local pivot = t[(lo + hi) // 2]
		local i, j = lo, hi
		while i <= j do
			while less(t[i], pivot) do
				i += 1
			end
			while less(pivot, t[j]) do
				j -= 1
			end
			if i <= j then
				t[i], t[j] = t[j], t[i]
				i += 1
				j -= 1
			end
		end
		if j - lo < hi - i then
			quicksort(t, lo, j, less)
			lo = i
		else
			quicksort(t, i, hi, less)
			hi = j
		end
	end
end

local function mergesort(t)
	local n = #t
	if n <= 1 then
		return t
	end
	local mid = n // 2
	local left = mergesort(table.move(t, 1, mid, 1, {}))
	local right = mergesort(table.move(t, mid + 1, n, 1, {}))
	local out, i, j = table.create(n), 1, 1
	while i <= #left and j <= #right do
		if left[i] <= right[j] then
			out[#out + 1] = left[i]
			i += 1
		else
			out[#out + 1] = right[j]
			j += 1
		end
	end
	for k = i, #left do
		out[#out + 1] = left[k]
	end
	for k = j, #right do
		out[#out + 1] = right[k]
	end
	return out
end

local function heapsort(t)
	local n = #t
	local function sift(start, stop)
		local root = start
		while true do
			local child = root * 2
			if child > stop then
				return
			end
			if child + 1 <= stop and t[child] < t[child + 1] then
				child += 1
			end
			if t[root] < t[child] then
				t[root], t[child] = t[child], t[root]
				root = child
			else
				return
			end
		end
	end
	for start = n // 2, 1, -1 do
		sift(start, n)
	end
	for stop = n, 2, -1 do
		t[1], t[stop] = t[stop], t[1]
		sift(1, stop - 1)
	end
	return t
end

local function insertion(t)
	for i = 2, #t do
		local v = t[i]
		local j = i - 1
		while j >= 1 and t[j] > v do
			t[j + 1] = t[j]
			j -= 1
		end
		t[j + 1] = v
	end
	return t
end

local function sectionSort(round)
	local rand = lcg(round * 7919 + 1)
	local data = {}
	for i = 1, 1500 do
		data[i] = rand(100000) / 8
	end
	local h = 13
	local a = table.clone(data)
	quicksort(a, 1, #a, function(x, y)
		return x < y
	end)
	local b = mergesort(data)
	local c = heapsort(table.clone(data))
	local d = insertion(table.move(data, 1, 300, 1, {}))
	local e = table.clone(data)
	table.sort(e, function(x, y)
		return x > y
	end)
	for i = 1, #a do
		assert(a[i] == b[i] and b[i] == c[i] and a[i] == e[#e - i + 1], "sorted alike")
	end
	for i = 1, #a, 37 do
		h = H.num(h, a[i])
	end
	for i = 1, #d, 11 do
		h = H.num(h, d[i])
	end
	local words = {}
	for i = 1, 400 do
		words[i] = string.format("%s%03d", string.char(97 + rand(26), 97 + rand(26)), rand(1000))
	end
	table.sort(words)
	h = H.str(h, table.concat(words, ",", 1, 50))
	local records = {}
	for i = 1, 300 do
		records[i] = { key = rand(20), order = i, name = words[i] }
	end
	table.sort(records, function(x, y)
		if x.key ~= y.key then
			return x.key < y.key
		end
		return x.order < y.order
	end)
	for i = 1, #records, 13 do
		h = H.str(H.num(h, records[i].order), records[i].name)
	end
	return h
end

---------------------------------------------------------------------------------------------------
-- 4. Text: a tokenizer and an evaluator for arithmetic, formatting, patterns, UTF-8 and buffers.
---------------------------------------------------------------------------------------------------

local function tokenize(src)
	local tokens = {}
	local i = 1
	while i <= #src do
		local c = string.sub(src, i, i)
		if string.find(c, "%s") then
			i += 1
		elseif string.find(c, "%d") then
			local s, e = string.find(src, "^%d+%.?%d*", i)
			tokens[#tokens + 1] = { kind = "num", value = tonumber(string.sub(src, s, e)) }
			i = e + 1
		elseif string.find(c, "[%a_]") then
			local s, e = string.find(src, "^[%w_]+", i)
			tokens[#tokens + 1] = { kind = "name", value = string.sub(src, s, e) }
			i = e + 1
		else
			tokens[#tokens + 1] = { kind = "op", value = c }
			i += 1
		end
	end
	return tokens
end

local PRECEDENCE = { ["+"] = 1, ["-"] = 1, ["*"] = 2, ["/"] = 2, ["%"] = 2, ["^"] = 3 }

local function evaluate(tokens, env)
	local pos = 1
	local parseExpr
	local function primary()
		local t = tokens[pos]
		pos += 1
		if t == nil then
			error("unexpected end")
		elseif t.kind == "num" then
			return t.value
		elseif t.kind == "name" then
			local v = env[t.value]
			if v == nil then
				error("unknown name " .. t.value)
			end
			return v
		elseif t.value == "(" then
			local v = parseExpr(0)
			pos += 1
			return v
		elseif t.value == "-" then
			return -primary()
		end
		error("unexpected " .. t.value)
	end
	function parseExpr(minPrec)
		local left = primary()
		while true do
			local t = tokens[pos]
			if t == nil or t.kind ~= "op" then
				break
			end
			local prec = PRECEDENCE[t.value]
			if prec == nil or prec <= minPrec and t.value ~= "^" or prec < minPrec then
				break
			end
			pos += 1
			local right = parseExpr(if t.value == "^" then prec - 1 else prec)
			if t.value == "+" then
				left += right
			elseif t.value == "-" then
				left -= right
			elseif t.value == "*" then
				left *= right
			elseif t.value == "/" then
				left /= right
			elseif t.value == "%" then
				left %= right
			else
				left ^= right
			end
		end
		return left
	end
	return parseExpr(0)
end

local function sectionText(round)
	local h = 17
	local rand = lcg(round + 100)
	local env = { x = 3, y = 4.5, zeta = -2, big = 1e6 }
	local ops = { "+", "-", "*", "/", "%" }
	for _ = 1, 60 do
		local parts = {}
		for k = 1, 5 do
			local r = rand(4)
			parts[#parts + 1] = if r == 0 then "x" elseif r == 1 then "y" elseif r == 2 then tostring(rand(50) + 1) else "(zeta - " .. rand(9) .. ")"
			if k < 5 then
				parts[#parts + 1] = ops[rand(#ops) + 1]
			end
		end
		local src = table.concat(parts, " ")
		local ok, v = pcall(evaluate, tokenize(src), env)
		h = H.str(h, src)
		h = if ok then H.num(h, v) else H.str(h, "err")
	end
	local ok, message = pcall(evaluate, tokenize("1 + nope"), env)
	h = H.str(H.any(h, ok), string.match(message, "unknown name %a+") or "?")
	local text = string.rep("The quick brown fox jumps over the lazy dog. ", 20) .. round
	local count = 0
	for word in string.gmatch(text, "%a+") do
		count += #word
	end
	h = H.num(h, count)
	local replaced, n = string.gsub(text, "(%a)(%a*)", function(first, rest)
		return string.upper(first) .. string.reverse(rest)
	end)
	h = H.num(H.str(h, replaced), n)
	h = H.str(h, (string.gsub(text, "o", { o = "0" })))
	h = H.str(h, string.format("%5.2f|%-8s|%x|%q|%g|%d", math.pi * round, "pad", 48879 + round, "q\n\"", 1e20, -round))
	local split = string.split("a,b,,c," .. round, ",")
	h = H.num(h, #split)
	for _, piece in ipairs(split) do
		h = H.str(h, piece)
	end
	local u = "héllo wörld ✓ " .. round
	h = H.num(h, utf8.len(u))
	for _, code in utf8.codes(u) do
		h = H.num(h, code)
	end
	h = H.str(h, utf8.char(72, 228, 8364, 128512))
	local b = buffer.create(64)
	buffer.writestring(b, 0, "buffer text")
	buffer.writef64(b, 16, math.pi)
	buffer.writei32(b, 24, -123456 - round)
	buffer.writef32(b, 28, 1.1)
	h = H.str(h, buffer.readstring(b, 0, 11))
	h = H.num(h, buffer.readf64(b, 16))
	h = H.num(h, buffer.readi32(b, 24))
	h = H.num(h, buffer.readf32(b, 28))
	h = H.num(h, buffer.readu16(b, 2))
	local packed = string.pack("<i4 d s1", -7, 2.5, "xy")
	local a1, a2, a3 = string.unpack("<i4 d s1", packed)
	h = H.str(H.num(H.num(h, a1), a2), a3)
	h = H.str(h, string.format("%s %s", string.byte("Luau", 1, -1)))
	return h
end

---------------------------------------------------------------------------------------------------
-- 5. Classes: inheritance through __index, frozen class tables, operators.
---------------------------------------------------------------------------------------------------

local Shape = {}
Shape.__index = Shape

function Shape.new(name)
	return setmetatable({ name = name, moved = 0 }, Shape)
end

function Shape:area()
	return 0
end

function Shape:describe()
	return string.format("%s:%.3f", self.name, self:area())
end

function Shape:move(d)
	self.moved += d
	return self
end

local Circle = setmetatable({}, { __index = Shape })
Circle.__index = Circle

function Circle.new(r)
	local self = Shape.new("circle")
	self.r = r
	return setmetatable(self, Circle)
end

function Circle:area()
	return math.pi * self.r * self.r
end

local Rect = setmetatable({}, { __index = Shape })
Rect.__index = Rect

function Rect.new(w, h)
	local self = Shape.new("rect")
	self.w, self.h = w, h
	return setmetatable(self, Rect)
end

function Rect:area()
	return self.w * self.h
end

local Square = setmetatable({}, { __index = Rect })
Square.__index = Square

function Square.new(s)
	local self = Rect.new(s, s)
	self.name = "square"
	return setmetatable(self, Square)
end

table.freeze(Shape)
table.freeze(Circle)
table.freeze(Rect)
table.freeze(Square)

local V2 = {}
V2.__index = V2
V2.__add = function(a, b)
	return V2.new(a.x + b.x, a.y + b.y)
end
V2.__sub = function(a, b)
	return V2.new(a.x - b.x, a.y - b.y)
end
V2.__mul = function(a, b)
	if type(a) == "number" then
		return V2.new(a * b.x, a * b.y)
	elseif type(b) == "number" then
		return V2.new(a.x * b, a.y * b)
	end
	return a.x * b.x + a.y * b.y
end
V2.__unm = function(a)
	return V2.new(-a.x, -a.y)
end
V2.__eq = function(a, b)
	return a.x == b.x and a.y == b.y
end
V2.__lt = function(a, b)
	return a.x * a.x + a.y * a.y < b.x * b.x + b.y * b.y
end
V2.__le = function(a, b)
	return not (b < a)
end
V2.__tostring = function(a)
	return string.format("(%g, %g)", a.x, a.y)
end
V2.__concat = function(a, b)
	return tostring(a) .. tostring(b)
end
V2.__call = function(a, k)
	return a[k]
end

function V2.new(x, y)
	return setmetatable({ x = x, y = y }, V2)
end

local function sectionClasses(round)
	local h = 19
	local shapes = {}
	for i = 1, 120 do
		local k = (i + round) % 3
		shapes[i] = if k == 0 then Circle.new(i / 10) elseif k == 1 then Rect.new(i, i / 2) else Square.new(i / 3)
	end
	local total = 0
	for _, s in ipairs(shapes) do
		total += s:move(1):area()
		h = H.str(h, s:describe())
	end
	h = H.num(h, total)
	local ok, err = pcall(function()
		Shape.area = function()
			return 1
		end
	end)
	h = H.str(H.any(h, ok), string.match(tostring(err), "readonly") or "?")
	h = H.any(h, table.isfrozen(Circle))
	local p = V2.new(1, 2)
	local acc = V2.new(0, 0)
	for i = 1, 200 do
		local q = V2.new(i % 7, -i % 5)
		acc = acc + q * 0.5 - -p
		if q < p then
			acc = acc + V2.new(1, 0)
		end
		if q == V2.new(3, 2) then
			acc = acc * 1
		end
	end
	h = H.str(h, tostring(acc))
	h = H.num(h, acc * p)
	h = H.num(h, math.sqrt(acc * acc))
	h = H.str(h, p .. acc)
	h = H.num(h, acc("x"))
	h = H.any(h, p <= acc)
	return h
end

---------------------------------------------------------------------------------------------------
-- 6. Coroutines: generators, pipelines and a round-robin scheduler.
---------------------------------------------------------------------------------------------------

local function generator(n, step)
	return coroutine.wrap(function()
		for i = 1, n, step do
			coroutine.yield(i)
		end
	end)
end

local function filter(source, keep)
	return coroutine.wrap(function()
		for v in source do
			if keep(v) then
				coroutine.yield(v)
			end
		end
	end)
end

local function map(source, f)
	return coroutine.wrap(function()
		for v in source do
			coroutine.yield(f(v))
		end
	end)
end

local function sectionCoroutines(round)
	local h = 23
	local pipeline = map(
		filter(generator(600 + round, 1), function(v)
			return v % 3 == 0 or v % 5 == 0
		end),
		function(v)
			return v * v % 1009
		end
	)
	local sum = 0
	for v in pipeline do
		sum += v
		h = H.num(h, v)
	end
	h = H.num(h, sum)
	local tasks, log = {}, {}
	for t = 1, 6 do
		tasks[t] = coroutine.create(function(name)
			local local_sum = 0
			for k = 1, 20 + t * 3 do
				local_sum += k * t
				if k % (t + 1) == 0 then
					local_sum += coroutine.yield(name .. ":" .. k)
				end
			end
			return name .. "=" .. local_sum
		end)
	end
	local alive = #tasks
	local tick = 0
	while alive > 0 do
		for t, co in ipairs(tasks) do
			if coroutine.status(co) == "suspended" then
				tick += 1
				local ok, v = coroutine.resume(co, if tick == 1 then "task" .. t else tick)
				log[#log + 1] = tostring(ok) .. v
				if coroutine.status(co) == "dead" then
					alive -= 1
				end
			end
		end
	end
	for _, line in ipairs(log) do
		h = H.str(h, line)
	end
	local failing = coroutine.create(function()
		coroutine.yield(1)
		error({ code = 42 })
	end)
	local ok1, v1 = coroutine.resume(failing)
	local ok2, v2 = coroutine.resume(failing)
	h = H.any(H.any(H.any(h, ok1), v1), ok2)
	h = H.num(h, v2.code)
	h = H.str(h, coroutine.status(failing))
	local co = coroutine.create(function(...)
		local args = table.pack(...)
		while true do
			args = table.pack(coroutine.yield(args.n, ...))
		end
	end)
	for i = 1, 50 do
		local _, n = coroutine.resume(co, i, nil, i * 2)
		h = H.num(h, n)
	end
	h = H.any(h, coroutine.isyieldable())
	h = H.str(h, coroutine.status(co))
	return h
end

---------------------------------------------------------------------------------------------------
-- 7. Vectors: particles under gravity bouncing in a box.
---------------------------------------------------------------------------------------------------

local function sectionVectors(round)
	local h = 29
	local rand = lcg(round * 3 + 5)
	local positions, velocities = {}, {}
	for i = 1, 80 do
		positions[i] = vector.create(rand(100) / 10, rand(100) / 10 + 5, rand(100) / 10)
		velocities[i] = vector.create(rand(20) - 10, rand(20) - 10, rand(20) - 10) * 0.1
	end
	local gravity = vector.create(0, -9.8, 0)
	local dt = 1 / 60
	local bounces = 0
	for _ = 1, 120 do
		for i = 1, #positions do
			local v = velocities[i] + gravity * dt
			local p = positions[i] + v * dt
			if p.y < 0 then
				p = vector.create(p.x, -p.y, p.z)
				v = vector.create(v.x, -v.y * 0.8, v.z)
				bounces += 1
			end
			if math.abs(p.x) > 10 then
				v = vector.create(-v.x, v.y, v.z)
			end
			positions[i] = p
			velocities[i] = v
		end
	end
	h = H.num(h, bounces)
	local centre = vector.zero
	for i = 1, #positions do
		centre += positions[i]
		h = H.any(h, positions[i])
	end
	centre /= #positions
	h = H.any(h, centre)
	h = H.num(h, vector.magnitude(centre))
	h = H.any(h, vector.normalize(centre))
	h = H.any(h, vector.cross(centre, vector.one))
	h = H.num(h, vector.dot(centre, vector.create(1, 2, 3)))
	h = H.any(h, vector.floor(centre * 3))
	h = H.any(h, vector.ceil(-centre))
	h = H.any(h, vector.abs(-centre))
	h = H.any(h, vector.min(centre, vector.one, vector.zero))
	h = H.any(h, vector.max(centre, vector.one))
	h = H.any(h, vector.sign(-centre))
	h = H.any(h, vector.clamp(centre, vector.zero, vector.one))
	h = H.num(h, vector.angle(centre, vector.one))
	return h
end

---------------------------------------------------------------------------------------------------
-- 8. A data format: encoding nested tables as text and reading them back.
---------------------------------------------------------------------------------------------------

local Format = {}

local function encodeString(s)
	return '"' .. string.gsub(s, '[%c"\\]', function(c)
		return string.format("\\u%04x", string.byte(c))
	end) .. '"'
end

function Format.encode(v, out)
	out = out or {}
	local t = type(v)
	if t == "nil" then
		out[#out + 1] = "null"
	elseif t == "boolean" then
		out[#out + 1] = tostring(v)
	elseif t == "number" then
		out[#out + 1] = string.format("%.17g", v)
	elseif t == "string" then
		out[#out + 1] = encodeString(v)
	elseif t == "table" then
		if #v > 0 or next(v) == nil then
			out[#out + 1] = "["
			for i, x in ipairs(v) do
				if i > 1 then
					out[#out + 1] = ","
				end
				Format.encode(x, out)
			end
			out[#out + 1] = "]"
		else
			local keys = {}
			for k in pairs(v) do
				keys[#keys + 1] = tostring(k)
			end
			table.sort(keys)
			out[#out + 1] = "{"
			for i, k in ipairs(keys) do
				if i > 1 then
					out[#out + 1] = ","
				end
				out[#out + 1] = encodeString(k)
				out[#out + 1] = ":"
				Format.encode(v[k], out)
			end
			out[#out + 1] = "}"
		end
	end
	return out
end

function Format.decode(s)
	local pos = 1
	local value
	local function skip()
		pos = string.find(s, "[^ \n\t]", pos) or #s + 1
	end
	local function str()
		local out = {}
		pos += 1
		while true do
			local c = string.sub(s, pos, pos)
			if c == '"' then
				pos += 1
				return table.concat(out)
			elseif c == "\\" then
				out[#out + 1] = string.char(tonumber(string.sub(s, pos + 2, pos + 5), 16))
				pos += 6
			else
				local e = string.find(s, '["\\]', pos) - 1
				out[#out + 1] = string.sub(s, pos, e)
				pos = e + 1
			end
		end
	end
	function value()
		skip()
		local c = string.sub(s, pos, pos)
		if c == "{" then
			local t = {}
			pos += 1
			skip()
			if string.sub(s, pos, pos) == "}" then
				pos += 1
				return t
			end
			while true do
				skip()
				local k = str()
				skip()
				pos += 1
				t[k] = value()
				skip()
				local d = string.sub(s, pos, pos)
				pos += 1
				if d == "}" then
					return t
				end
			end
		elseif c == "[" then
			local t = {}
			pos += 1
			skip()
			if string.sub(s, pos, pos) == "]" then
				pos += 1
				return t
			end
			while true do
				t[#t + 1] = value()
				skip()
				local d = string.sub(s, pos, pos)
				pos += 1
				if d == "]" then
					return t
				end
			end
		elseif c == '"' then
			return str()
		elseif string.sub(s, pos, pos + 3) == "true" then
			pos += 4
			return true
		elseif string.sub(s, pos, pos + 4) == "false" then
			pos += 5
			return false
		elseif string.sub(s, pos, pos + 3) == "null" then
			pos += 4
			return nil
		end
		local num = string.match(s, "^-?[%d.eE+-]+", pos)
		pos += #num
		return tonumber(num)
	end
	return value()
end

local function sectionFormat(round)
	local h = 31
	local rand = lcg(round * 13 + 3)
	local function build(depth)
		local kind = rand(if depth > 3 then 4 else 6)
		if kind == 0 then
			return rand(100000) / 7
		elseif kind == 1 then
			return "s" .. rand(1000) .. (if rand(5) == 0 then '\n"q"' else "")
		elseif kind == 2 then
			return rand(2) == 0
		elseif kind == 3 then
			return -rand(50)
		elseif kind == 4 then
			local t = {}
			for i = 1, rand(6) + 1 do
				t[i] = build(depth + 1)
			end
			return t
		end
		local t = {}
		for _ = 1, rand(5) + 1 do
			t["k" .. rand(40)] = build(depth + 1)
		end
		return t
	end
	for _ = 1, 25 do
		local doc = build(0)
		local text = table.concat(Format.encode(doc))
		local back = Format.decode(text)
		local again = table.concat(Format.encode(back))
		assert(text == again, "round trip")
		h = H.str(h, text)
		h = H.any(h, back)
	end
	return h
end

---------------------------------------------------------------------------------------------------
-- 9. Matrices: products, powers and a determinant by elimination.
---------------------------------------------------------------------------------------------------

local function matrix(n, f)
	local m = {}
	for i = 1, n do
		local row = table.create(n)
		for j = 1, n do
			row[j] = f(i, j)
		end
		m[i] = row
	end
	return m
end

local function matmul(a, b)
	local n, m, p = #a, #b, #b[1]
	local out = {}
	for i = 1, n do
		local row, ai = table.create(p, 0), a[i]
		for k = 1, m do
			local aik, bk = ai[k], b[k]
			for j = 1, p do
				row[j] += aik * bk[j]
			end
		end
		out[i] = row
	end
	return out
end

local function determinant(m)
	local n = #m
	local a = {}
	for i = 1, n do
		a[i] = table.clone(m[i])
	end
	local det = 1
	for col = 1, n do
		local pivot = col
		for r = col + 1, n do
			if math.abs(a[r][col]) > math.abs(a[pivot][col]) then
				pivot = r
			end
		end
		if a[pivot][col] == 0 then
			return 0
		end
		if pivot ~= col then
			a[pivot], a[col] = a[col], a[pivot]
			det = -det
		end
		det *= a[col][col]
		for r = col + 1, n do
			local factor = a[r][col] / a[col][col]
			for c = col, n do
				a[r][c] -= factor * a[col][c]
			end
		end
	end
	return det
end

local function sectionMatrices(round)
	local h = 37
	local n = 10 + round % 3
	local a = matrix(n, function(i, j)
		return ((i * 7 + j * 3 + round) % 11) - 5
	end)
	local b = matrix(n, function(i, j)
		return if i == j then 2 else ((i + j) % 4) / 4
	end)
	local c = matmul(a, b)
	for i = 1, n do
		for j = 1, n do
			h = H.num(h, c[i][j])
		end
	end
	local p = b
	for _ = 1, 5 do
		p = matmul(p, b)
	end
	h = H.num(h, p[1][1])
	h = H.num(h, p[n][n])
	h = H.num(h, determinant(b))
	h = H.num(h, determinant(a))
	local id = matrix(n, function(i, j)
		return if i == j then 1 else 0
	end)
	local same = matmul(a, id)
	for i = 1, n do
		for j = 1, n do
			assert(same[i][j] == a[i][j], "identity")
		end
	end
	return h
end

---------------------------------------------------------------------------------------------------
-- 10. Graphs: shortest paths on a weighted grid keyed by strings, breadth-first search.
---------------------------------------------------------------------------------------------------

local Heap = {}
Heap.__index = Heap

function Heap.new()
	return setmetatable({ items = {}, n = 0 }, Heap)
end

function Heap:push(priority, value)
	self.n += 1
	local items, i = self.items, self.n
	items[i] = { priority, value }
	while i > 1 do
		local parent = i // 2
		if items[parent][1] <= items[i][1] then
			break
		end
		items[parent], items[i] = items[i], items[parent]
		i = parent
	end
end

function Heap:pop()
	if self.n == 0 then
		return nil
	end
	local items = self.items
	local top = items[1]
	items[1] = items[self.n]
	items[self.n] = nil
	self.n -= 1
	local i = 1
	while true do
		local l, r, smallest = i * 2, i * 2 + 1, i
		if l <= self.n and items[l][1] < items[smallest][1] then
			smallest = l
		end
		if r <= self.n and items[r][1] < items[smallest][1] then
			smallest = r
		end
		if smallest == i then
			break
		end
		items[i], items[smallest] = items[smallest], items[i]
		i = smallest
	end
	return top[1], top[2]
end

local function sectionGraphs(round)
	local h = 41
	local size = 14
	local rand = lcg(round * 17 + 9)
	local weight = {}
	for x = 1, size do
		for y = 1, size do
			weight[x .. "," .. y] = rand(9) + 1
		end
	end
	local dist = { ["1,1"] = 0 }
	local heap = Heap.new()
	heap:push(0, "1,1")
	while true do
		local d, key = heap:pop()
		if d == nil then
			break
		end
		if d <= dist[key] then
			local x, y = string.match(key, "(%d+),(%d+)")
			x, y = tonumber(x), tonumber(y)
			for _, step in ipairs({ { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } }) do
				local nx, ny = x + step[1], y + step[2]
				local nk = nx .. "," .. ny
				local w = weight[nk]
				if w and (dist[nk] == nil or d + w < dist[nk]) then
					dist[nk] = d + w
					heap:push(d + w, nk)
				end
			end
		end
	end
	h = H.num(h, dist[size .. "," .. size])
	local total = 0
	for _, d in pairs(dist) do
		total += d
	end
	h = H.num(h, total)
	local adjacency = {}
	for i = 1, 200 do
		adjacency[i] = { (i * 7) % 200 + 1, (i * 13 + round) % 200 + 1 }
	end
	local seen, queue, head, order = { [1] = 0 }, { 1 }, 1, {}
	while head <= #queue do
		local node = queue[head]
		head += 1
		order[#order + 1] = node
		for _, nextNode in ipairs(adjacency[node]) do
			if seen[nextNode] == nil then
				seen[nextNode] = seen[node] + 1
				queue[#queue + 1] = nextNode
			end
		end
	end
	h = H.num(h, #order)
	for i = 1, #order, 5 do
		h = H.num(H.num(h, order[i]), seen[order[i]])
	end
	return h
end

---------------------------------------------------------------------------------------------------
-- 11. Varargs, multiple results and closures.
---------------------------------------------------------------------------------------------------

local function count(...)
	return select("#", ...)
end

local function sumAll(...)
	local s = 0
	for i = 1, select("#", ...) do
		local v = select(i, ...)
		if type(v) == "number" then
			s += v
		end
	end
	return s
end

local function rotate(n, first, ...)
	if n == 0 then
		return first, ...
	end
	return rotate(n - 1, ..., first)
end

local function firstOf(...)
	local v
	for _ = 1, 50 do
		v = ...
	end
	return v
end

local function memoize(f)
	local cache = {}
	return function(n)
		local v = cache[n]
		if v == nil then
			v = f(n)
			cache[n] = v
		end
		return v
	end
end

local function sectionVarargs(round)
	local h = 43
	for i = 1, 200 do
		h = H.num(h, count(i, nil, nil))
		h = H.num(h, sumAll(i, "x", i / 2, nil, true, 3))
		h = H.any(h, firstOf(nil, i))
		h = H.any(h, firstOf(i, "second"))
	end
	h = H.any(h, table.pack(rotate(3, 1, 2, 3, 4, 5)))
	h = H.any(h, { table.unpack({ 1, 2, 3, nil, 5 }, 1, 5) })
	local packed = table.pack(nil, nil, round)
	h = H.num(h, packed.n)
	local counters = {}
	for i = 1, 10 do
		local n = i
		counters[i] = function(step)
			n += step
			return n
		end
	end
	local total = 0
	for k = 1, 100 do
		total += counters[k % 10 + 1](k)
	end
	h = H.num(h, total)
	local fib
	fib = memoize(function(n)
		if n < 2 then
			return n
		end
		return fib(n - 1) + fib(n - 2)
	end)
	h = H.num(h, fib(70 + round))
	local function fact(n, acc)
		if n <= 1 then
			return acc
		end
		return fact(n - 1, acc * n)
	end
	h = H.num(h, fact(20, 1))
	local ok, msg = pcall(error, "plain", 0)
	h = H.str(H.any(h, ok), msg)
	ok, msg = pcall(function()
		local t = nil
		return t.field
	end)
	h = H.any(H.any(h, ok), type(msg))
	local results = { xpcall(function(a, b)
		return a + b
	end, debug.traceback, 3, 4) }
	h = H.any(h, results)
	return h
end

---------------------------------------------------------------------------------------------------
-- 12. Tables: growth, rehashing, holes, odd keys and the table library.
---------------------------------------------------------------------------------------------------

local function sectionTables(round)
	local h = 47
	for i = 1, 150 do
		local t = { 1, 2, 3, 4, 5, 6, 7, 8, name = "t", [-0] = "zero", [0.5] = "half", [true] = "yes" }
		t[2] = nil
		t[5] = nil
		t["k" .. i % 9] = i
		t[9] = i
		t[3] = t[3] + i
		h = H.num(h, (t[1] or 0) + t[3] + (t[4] or 0) + t[9] + t["k" .. i % 9])
		h = H.str(h, t[0] .. t[0.5] .. t[true] .. t.name)
	end
	local grow = {}
	for i = 1, 2000 do
		grow[i] = i * round
		if i % 100 == 0 then
			grow["s" .. i] = i
		end
	end
	for i = 2000, 1, -3 do
		grow[i] = nil
	end
	local n, s = 0, 0
	for k, v in pairs(grow) do
		n += 1
		s += v
	end
	h = H.num(H.num(h, n), s)
	local list = {}
	for i = 1, 100 do
		table.insert(list, i)
	end
	for i = 1, 30 do
		table.insert(list, 1 + i * 2, -i)
	end
	for _ = 1, 20 do
		table.remove(list, 5)
	end
	h = H.num(h, #list)
	h = H.str(h, table.concat(list, " ", 1, 40))
	local moved = table.move(list, 10, 30, 2, {})
	h = H.any(h, moved)
	h = H.any(h, table.find(list, -7))
	h = H.any(h, table.find(list, 1000))
	local created = table.create(10, "x")
	h = H.str(h, table.concat(created))
	table.clear(created)
	h = H.any(h, next(created))
	local mixed = {}
	for i = 1, 64 do
		mixed[i] = if i % 4 == 0 then "s" .. i elseif i % 4 == 1 then i / 3 elseif i % 4 == 2 then i > 32 else { i }
	end
	for i = 1, 64 do
		local v = mixed[i]
		h = if type(v) == "table" then H.num(h, v[1]) else H.any(h, v)
	end
	local frozen = table.freeze({ a = 1, b = { c = 2 } })
	h = H.any(h, pcall(function()
		frozen.a = 2
	end))
	frozen.b.c = 3
	h = H.num(h, frozen.b.c)
	local weak = setmetatable({}, { __mode = "k" })
	weak[{}] = 1
	h = H.str(h, getmetatable(weak).__mode)
	local proxy = setmetatable({}, {
		__index = function(_, k)
			return k * 2
		end,
		__newindex = function(t, k, v)
			rawset(t, k, v * 10)
		end,
	})
	for i = 1, 50 do
		if i % 2 == 0 then
			proxy[i] = i
		end
	end
	local ps = 0
	for i = 1, 50 do
		ps += proxy[i]
	end
	h = H.num(h, ps)
	local ordered = {}
	for i = 1, 40 do
		ordered[#ordered + 1] = i * i
	end
	for i, v in ordered do
		h = H.num(h, i + v)
	end
	return h
end

---------------------------------------------------------------------------------------------------
-- 13. Numbers: integer-valued doubles, rounding, bit operations, edge values.
---------------------------------------------------------------------------------------------------

local function sectionNumbers(round)
	local h = 53
	local x = round
	for i = 1, 1000 do
		x = (x * 69069 + i) % 4294967296
		h = H.num(h, bit32.band(x, 0xff) + bit32.extract(x, 8, 8) * 0.5)
	end
	for i = -20, 20 do
		local v = i / 4
		h = H.num(h, math.floor(v) + math.ceil(v) * 2 + math.round(v) * 4)
		h = H.num(h, v // 1.5)
		h = H.num(h, v % 1.5)
		h = H.num(h, math.sign(v))
		h = H.num(h, math.clamp(v, -2, 3))
	end
	h = H.num(h, math.huge)
	h = H.num(h, -math.huge)
	h = H.num(h, 2 ^ 53 + 1)
	h = H.num(h, 1 / -math.huge)
	h = H.str(h, tostring(0 / 0 ~= 0 / 0))
	h = H.num(h, math.fmod(-7, 3))
	h = H.num(h, math.log(8, 2))
	h = H.num(h, math.sqrt(2))
	h = H.num(h, math.noise(1.5, 2.5, 3.5))
	h = H.num(h, bit32.arshift(-256, 4))
	h = H.num(h, bit32.countlz(1))
	h = H.num(h, bit32.countrz(0x80))
	h = H.num(h, bit32.replace(0, 0xf, 4, 4))
	h = H.num(h, bit32.btest(3, 4) and 1 or 0)
	h = H.num(h, tonumber("0x1f") + tonumber("  12  ") + tonumber("1e2"))
	h = H.any(h, tonumber("z", 36))
	h = H.any(h, tonumber("nope"))
	return h
end

---------------------------------------------------------------------------------------------------

local sections = {
	{ "machine", sectionMachine },
	{ "big", sectionBig },
	{ "sort", sectionSort },
	{ "text", sectionText },
	{ "classes", sectionClasses },
	{ "coroutines", sectionCoroutines },
	{ "vectors", sectionVectors },
	{ "format", sectionFormat },
	{ "matrices", sectionMatrices },
	{ "graphs", sectionGraphs },
	{ "varargs", sectionVarargs },
	{ "tables", sectionTables },
	{ "numbers", sectionNumbers },
}

local lines = {}
local all = 0
for _, section in ipairs(sections) do
	local h = 0
	for round = 1, 4 do
		h = mix(h, section[2](round) % 256)
		h = H.num(h, section[2](round))
	end
	all = H.num(all, h)
	lines[#lines + 1] = string.format("%s %08x", section[1], h)
end
lines[#lines + 1] = string.format("all %08x", all)
return table.concat(lines, "\n")
