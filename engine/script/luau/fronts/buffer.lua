-- The buffer library's recorded forms: the number reads and writes and the string reads and writes,
-- which the compiler inlines. A recorded call on a buffer with a whole offset inside it reads or
-- writes the buffer's bytes through the foreign-data library, after the same checks as the C
-- functions; a recorded call of another kind goes on to the C function by a tail call.
-- - integers are written from whole numbers well inside 2^51, which bit.tobit takes modulo 2^32
--   exactly as the C functions do (other numbers go to them);
-- - a float read whose bits are a NaN or an infinity goes to the C function: the VM takes a number
--   from foreign memory as it stands, and only a NaN of its own kind may ever be a number;
-- - the stores go through signed types of the same width, whose conversion from a 32-bit value is
--   the same interpreted and compiled.

local C, ffi, store, bit, meta, recording, getmetatable, type, floor, DATA = ...
local cast, ffistring, copy, tobit, band = ffi.cast, ffi.string, ffi.copy, bit.tobit, bit.band
local bytes, size = ffi.typeof("uint8_t *"), ffi.typeof("int32_t *")
local i32 = size
local HIGH = ffi.abi("le") and 1 or 0
local LIMIT = 2251799813685248
-- The bytes of b from offset on, when b is a buffer and width bytes from a whole offset are in it.
local function at(b, offset, width)
  if getmetatable(b) == meta and type(offset) == "number" then
    local p = cast(bytes, b)
    if offset >= 0 and offset <= cast(size, p)[0] - width and floor(offset) == offset then
      return p + (DATA + offset)
    end
  end
  return nil
end
-- A read of width bytes as ctype; a float read (exponent given) first looks at the bits that hold
-- the exponent, in the 32-bit word high of the value.
local function reader(name, ctype, width, high, exponent)
  local slow, pointer = C[name], ffi.typeof(ctype)
  C[name] = function(...)
    if recording() then
      local b, offset = ...
      local q = at(b, offset, width)
      if q ~= nil and (exponent == nil or band(cast(i32, q)[high], exponent) ~= exponent) then
        return cast(pointer, q)[0]
      end
    end
    return slow(...)
  end
end
-- A write of width bytes as ctype, of an integer modulo 2^32 when integer is true.
local function writer(name, ctype, width, integer)
  local slow, pointer = C[name], ffi.typeof(ctype)
  C[name] = function(...)
    if recording() then
      local b, offset, v = ...
      local q = at(b, offset, width)
      if q ~= nil and type(v) == "number" then
        if not integer then
          store(cast(pointer, q), 0, v)
          return
        elseif floor(v) == v and v > -LIMIT and v < LIMIT then
          store(cast(pointer, q), 0, tobit(v))
          return
        end
      end
    end
    return slow(...)
  end
end
reader("readi8", "int8_t *", 1)
reader("readu8", "uint8_t *", 1)
reader("readi16", "int16_t *", 2)
reader("readu16", "uint16_t *", 2)
reader("readi32", "int32_t *", 4)
reader("readu32", "uint32_t *", 4)
reader("readf32", "float *", 4, 0, 0x7f800000)
reader("readf64", "double *", 8, HIGH, 0x7ff00000)
writer("writei8", "int8_t *", 1, true)
writer("writeu8", "int8_t *", 1, true)
writer("writei16", "int16_t *", 2, true)
writer("writeu16", "int16_t *", 2, true)
writer("writei32", "int32_t *", 4, true)
writer("writeu32", "int32_t *", 4, true)
writer("writef32", "float *", 4, false)
writer("writef64", "double *", 8, false)
local slowLen, slowReadstring, slowWritestring = C.len, C.readstring, C.writestring
C.len = function(...)
  if recording() then
    local b = ...
    if getmetatable(b) == meta then return cast(size, cast(bytes, b))[0] end
  end
  return slowLen(...)
end
C.readstring = function(...)
  if recording() then
    local b, offset, count = ...
    if type(count) == "number" and count >= 0 and floor(count) == count then
      local q = at(b, offset, count)
      if q ~= nil then return ffistring(q, count) end
    end
  end
  return slowReadstring(...)
end
C.writestring = function(...)
  if recording() then
    local b, offset, s, count = ...
    if type(s) == "string" then
      if count == nil then count = #s end
      if type(count) == "number" and count >= 0 and count <= #s and floor(count) == count then
        local q = at(b, offset, count)
        if q ~= nil then
          copy(q, s, count)
          return
        end
      end
    end
  end
  return slowWritestring(...)
end
