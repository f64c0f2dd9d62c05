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

# luajit-length-and-equality.patch changes the x64 interpreter only (its assembler source for
# other processors is left as it was), luajit-negative-zero-keys.patch the x64 compiler back end
# only, and the layer reads vectors' object headers in the x64 layout: other targets would build
# a VM that behaves differently.
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  message(FATAL_ERROR "The script VM is patched for x86-64 only (luajit-length-and-equality.patch changes "
                      "the x64 interpreter); ${CMAKE_SYSTEM_PROCESSOR} is not supported")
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

# Changes of ours to the VM's source, applied in this order to the copy in the build folder (a
# later one may need an earlier one). Each patch file opens with what it changes, why, and which
# tests fail without it.
# - luajit-failed-side-exits.patch: a side exit whose side trace cannot be compiled is not
#   tried again at every later exit.
# - luajit-vector-fast-paths.patch: ffi.recording() and luaJIT_pushcdata.
# - luajit-plain-loop-retry.patch: a loop carrying too many values is compiled as a plain loop
#   rather than run interpreted.
# - luajit-number-text.patch: numbers become text as the shortest digits that read back.
# - luajit-operator-errors.patch: operator errors name the operands' types in the scripts' words.
# - luajit-argument-texts.patch: the VM's library functions word argument errors as scripts expect.
# - luajit-foreign-data-names.patch: argument errors name foreign data as the layer names it.
# - luajit-string-range-end.patch: compiled string.sub/byte take a negative end as the
#   interpreter does.
# - luajit-vector-arithmetic.patch: the interpreter does vector arithmetic itself.
# - luajit-recorded-forms.patch: a C function's Lua form, which traces follow in its place.
# - luajit-length-and-equality.patch: # calls a table's __len; == calls __eq for an object and
#   itself (x64 interpreter only: see the guard above).
# - luajit-foreign-memory-aliasing.patch: compiled code lets reads of foreign memory alias
#   writes of other types.
# - luajit-closure-upvalues-first.patch: a closure's new upvalues are made before the closure.
# - luajit-exact-array-constructors.patch: a table constructor's array part holds exactly the
#   positions it was given, nil among them.
# - luajit-tail-call-errors-in-caller.patch: a failed tail call of a value that cannot be called
#   raises below its caller, so the error names the caller's line.
# - luajit-negation-keeps-nan-sign.patch: compiled x * -1, x / -1 and negations met by arithmetic
#   keep a NaN's sign.
# - luajit-iterate-errors.patch: a for-in loop over a value that cannot be called fails with
#   "attempt to iterate over ...".
# - luajit-stack-overflow-line.patch: a stack overflow names the line of the nearest Lua frame.
# - luajit-vector-keys.patch: tables key vectors by value; compiled code leaves lookups with
#   foreign data keys to the interpreter (until luajit-vector-keys-compiled).
# - luajit-negative-zero-keys.patch: a -0 key keeps its sign (one key with 0).
# - luajit-table-marks.patch: a table mark only C code sets and reads (read-only tables).
# - luajit-long-string-comparisons.patch: compiled code leaves ordered comparisons of two strings
#   longer than 4096 bytes to the interpreter, where the time budget stops between two of them.
# - luajit-vector-keys-compiled.patch: compiled code looks vector keys up by value, calling
#   the table's own lookup, rather than leaving such loops to the interpreter.
# - luajit-zero-step-loops.patch: compiled loops with a step of -0 count down, as interpreted.
# - luajit-length-border.patch: # of an array ending in nil finds Luau's border; array sizes.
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
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-iterate-errors.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-stack-overflow-line.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-vector-keys.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-negative-zero-keys.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-table-marks.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-long-string-comparisons.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-vector-keys-compiled.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-zero-step-loops.patch
                    ${PROJECT_SOURCE_DIR}/cmake/patches/luajit-length-border.patch)

find_program(ORVANE_MAKE NAMES make gmake REQUIRED)
find_program(ORVANE_PATCH NAMES patch REQUIRED)
set(_luajit_patch_commands)
foreach(_patch IN LISTS _luajit_patches)
  # No fuzz: a hunk whose context does not match exactly fails the build rather than landing in
  # another place after an upgrade.
  list(APPEND _luajit_patch_commands COMMAND ${ORVANE_PATCH} -p1 --quiet --fuzz=0 --no-backup-if-mismatch
       -d ${_luajit_build} -i ${_patch})
endforeach()
list(APPEND _luajit_patch_commands COMMAND ${CMAKE_COMMAND} -DDIR=${_luajit_build}
     -P ${PROJECT_SOURCE_DIR}/cmake/NoRejects.cmake)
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
  DEPENDS ${_luajit_inputs} ${_luajit_patches} ${PROJECT_SOURCE_DIR}/cmake/NoRejects.cmake
  COMMENT "Building LuaJIT"
  VERBATIM)
add_custom_target(orvane_luajit_build DEPENDS ${_luajit_lib} ${_luajit_include}/luajit.h)

add_library(orvane_luajit INTERFACE)
add_library(orvane::luajit ALIAS orvane_luajit)
add_dependencies(orvane_luajit orvane_luajit_build)
target_include_directories(orvane_luajit SYSTEM INTERFACE ${_luajit_include})
target_link_libraries(orvane_luajit INTERFACE ${_luajit_lib} ${CMAKE_DL_LIBS} m)
