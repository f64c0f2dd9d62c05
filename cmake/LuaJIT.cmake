# The script VM (LuaJIT) from third_party/luajit (fetched by scripts/setup), built by its own
# makefile into this build folder and linked statically: orvane::luajit.
#
# Flags:
# - LUAJIT_ENABLE_CHECKHOOK: compiled code looks at the hook mask at every trace entry and loop
#   iteration and leaves for the interpreter once a count hook is set. That is how the watchdog's
#   signal stops compiled code on time, whatever one iteration costs.
# - Fuzzing builds add the VM's internal assertions and API checks, so that a compiler fault
#   shows up where it happens rather than as a wrong value later, and seed every state's string
#   hashing alike, so that two states walk the same string keys in the same order.
set(ORVANE_LUAJIT_DIR ${ORVANE_THIRD_PARTY}/luajit)
if(NOT EXISTS ${ORVANE_LUAJIT_DIR}/src/lua.h)
  message(FATAL_ERROR "LuaJIT is missing from ${ORVANE_LUAJIT_DIR}: run scripts/setup")
endif()

set(_luajit_flags -DLUAJIT_ENABLE_CHECKHOOK)
if(ORVANE_FUZZ)
  list(APPEND _luajit_flags -DLUA_USE_ASSERT -DLUA_USE_APICHECK -DLUAJIT_SECURITY_PRNG=0)
endif()
list(JOIN _luajit_flags " " _luajit_xcflags)

set(_luajit_build ${CMAKE_BINARY_DIR}/luajit)
set(_luajit_lib ${_luajit_build}/src/libluajit.a)
# The headers scripts include, copied where the build finds them before the library is made.
set(_luajit_include ${_luajit_build}/include)
file(MAKE_DIRECTORY ${_luajit_include})
file(GLOB _luajit_inputs ${ORVANE_LUAJIT_DIR}/.stamp ${ORVANE_LUAJIT_DIR}/src/*.c ${ORVANE_LUAJIT_DIR}/src/*.h
     ${ORVANE_LUAJIT_DIR}/src/*.dasc ${ORVANE_LUAJIT_DIR}/src/Makefile)

# Changes of ours to the VM's source, applied to the copy in the build folder:
# - luajit-failed-side-exits.patch: a side exit whose side trace cannot be compiled (not even the
#   stub that returns to the interpreter) is not tried again on every later exit. Without it a
#   hot loop with many live values (64-bit hashing on 32-bit halves) retries at each exit, and
#   each try changes the machine code's protection twice.
# - luajit-vector-fast-paths.patch: ffi.recording() says whether the trace recorder is recording the
#   running code (the recorder sees true), so that a Lua function the compiler inlines can leave
#   the interpreter's work to a C function with the same results; and luaJIT_pushcdata makes a
#   struct's foreign data from C without a call through its type object.
# - luajit-plain-loop-retry.patch: a loop carrying more values than the loop optimization can
#   keep in registers (64-bit hashing on 32-bit halves in local variables) is compiled at once as
#   a plain loop that reloads its values from the stack each iteration, instead of failing to
#   compile and running interpreted.
# - luajit-number-text.patch: numbers become text (tostring, `..`, lua_tolstring, compiled code
#   alike) as the shortest digits that read back as the same number, as scripts expect
#   (0.1 + 0.2 .. "" is "0.30000000000000004", 1e15 .. "" is "1000000000000000"), instead of
#   the VM's 14 significant digits.
# - luajit-operator-errors.patch: operations on values that do not support them fail in the
#   scripts' words, naming the operands' types (a userdata's by its __type) and not the variables
#   that held them: "attempt to compare number < string" (the operands as the comparison reads
#   them, a > b as b < a), "attempt to perform arithmetic (add) on table and number", "attempt to
#   index userdata with 'x'", "attempt to call a table value", "attempt to concatenate table with
#   table", "attempt to get length of a userdata value".
# - luajit-argument-texts.patch: the VM's own library functions (select, tonumber, pcall, the
#   math functions) report their arguments in the scripts' words: "invalid argument #1 to
#   'select' (index out of range)", "missing argument #1 to 'floor' (number expected)", "missing
#   argument #1" where any value would do; and tonumber reads no "0b" binary text.
# - luajit-foreign-data-names.patch: the VM's own argument errors name foreign data by the name
#   the embedding program gives it (lj_err_cdataname): "number expected, got integer" for the
#   scripts' integers and vectors, not "got cdata".
# - luajit-string-range-end.patch: compiled string.sub and string.byte, recorded with an end past
#   the string's length, took a later negative end for one past the length too (an unsigned
#   comparison): they now leave compiled code for it, as the interpreter counts it from the end.
# - luajit-vector-arithmetic.patch: the interpreter adds, subtracts, multiplies, divides and
#   negates vectors (a struct type of three floats the embedding program names with
#   luaJIT_setvectortype) itself, without calling the type's metamethods, while no trace is being
#   recorded; the recorder still follows the metamethods, which give the same results.
# - luajit-recorded-forms.patch: a C function can have a Lua function as its recorded form
#   (luaJIT_setrecordedform): the interpreter calls the C function, but while a trace is
#   recorded a call instruction calls the Lua function in its place, which the trace follows and
#   inlines, guarded on the C function.
# - luajit-length-and-equality.patch: #t calls the table's __len (with the table and nil), as it
#   does for userdata, and refuses a result that is not a number with "'__len' must return a
#   number"; a table or userdata compared with itself (==, ~=, lua_equal) gets its __eq called
#   like two different ones with the same __eq. rawlen and rawequal stay raw.
# - luajit-foreign-memory-aliasing.patch: compiled code takes a read of foreign memory as possibly
#   reading what a write of another type stored (a buffer's bytes are written as one type and read
#   as another), instead of moving it past that write or out of its loop as the VM's strict aliasing
#   rule allowed: compiled buffer code then reads what interpreted code reads.
# - luajit-closure-upvalues-first.patch: a closure's new upvalues are made before the closure, so
#   that running out of memory among them leaves no closure that the collector frees with a
#   smaller size than it took (the allocator's account of the state's memory went wrong).
# - luajit-exact-array-constructors.patch: a table constructor's array part holds exactly the
#   positions it was given, nil among them, so that #{1, nil, 3}, #{...} and #{f()} count every
#   value given as scripts expect: a template table that grew larger while it was built is cut
#   back, the interpreter grows a table for the values of a call or `...` to exactly their
#   number (it left one slot more, whose nil ended the length early), and compiled code grows it
#   alike (a call that resizes the array part, after which the array is read again).
# - luajit-tail-call-errors-in-caller.patch: a tail call of nil, a boolean or a number runs the C
#   function of its type's metatable (which raises "attempt to call a nil value" or "attempt to
#   call missing method ...") as a plain call below the caller's frame, so that the error names
#   the caller's line as for any other call; every other tail call stays a tail call.
# - luajit-negation-keeps-nan-sign.patch: compiled code computes x * -1 and x / -1 as the
#   interpreter does, instead of as -x, which gave a NaN x the other sign.
# - luajit-iterate-errors.patch: a for-in loop whose iterator is not a function and cannot be
#   called (pairs replaced by a function that returns a string) fails with "attempt to iterate
#   over a string value", as generalized iteration does, not "attempt to call a string value".
set(_luajit_patches ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-failed-side-exits.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-vector-fast-paths.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-plain-loop-retry.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-number-text.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-operator-errors.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-argument-texts.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-foreign-data-names.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-string-range-end.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-vector-arithmetic.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-recorded-forms.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-length-and-equality.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-foreign-memory-aliasing.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-closure-upvalues-first.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-exact-array-constructors.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-tail-call-errors-in-caller.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-negation-keeps-nan-sign.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-iterate-errors.patch)

find_program(ORVANE_MAKE NAMES make gmake REQUIRED)
find_program(ORVANE_PATCH NAMES patch REQUIRED)
set(_luajit_patch_commands)
foreach(_patch IN LISTS _luajit_patches)
  list(APPEND _luajit_patch_commands COMMAND ${ORVANE_PATCH} -p1 --quiet -d ${_luajit_build} -i ${_patch})
endforeach()
add_custom_command(
  OUTPUT ${_luajit_lib} ${_luajit_include}/luajit.h
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_luajit_build}/src ${_luajit_build}/dynasm
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ORVANE_LUAJIT_DIR}/src ${_luajit_build}/src
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ORVANE_LUAJIT_DIR}/dynasm ${_luajit_build}/dynasm
  COMMAND ${CMAKE_COMMAND} -E copy ${ORVANE_LUAJIT_DIR}/.relver ${_luajit_build}/.relver
  ${_luajit_patch_commands}
  COMMAND ${ORVANE_MAKE} -C ${_luajit_build}/src -j4 --no-print-directory BUILDMODE=static
          CC=${CMAKE_C_COMPILER} "XCFLAGS=${_luajit_xcflags}" libluajit.a
  COMMAND ${CMAKE_COMMAND} -E copy ${_luajit_build}/src/lua.h ${_luajit_build}/src/lualib.h
          ${_luajit_build}/src/lauxlib.h ${_luajit_build}/src/luaconf.h ${_luajit_build}/src/luajit.h
          ${_luajit_include}
  DEPENDS ${_luajit_inputs} ${_luajit_patches}
  COMMENT "Building LuaJIT"
  VERBATIM)
add_custom_target(orvane_luajit_build DEPENDS ${_luajit_lib} ${_luajit_include}/luajit.h)

add_library(orvane_luajit INTERFACE)
add_library(orvane::luajit ALIAS orvane_luajit)
add_dependencies(orvane_luajit orvane_luajit_build)
target_include_directories(orvane_luajit SYSTEM INTERFACE ${_luajit_include})
target_link_libraries(orvane_luajit INTERFACE ${_luajit_lib} ${CMAKE_DL_LIBS} m)
