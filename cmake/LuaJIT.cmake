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

# Our changes to the VM's source, applied to the copy in the build folder in the order of their
# numbers (a later one may need an earlier one). cmake/patches/README.md lists them with what each
# changes, why, and the tests that guard it, gives the pinned LuaJIT release they apply to and the
# steps of moving to a newer one.
file(GLOB _luajit_patches CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/patches/[0-9][0-9]-*.patch)
list(SORT _luajit_patches)
if(NOT _luajit_patches)
  message(FATAL_ERROR "No VM patches found in ${PROJECT_SOURCE_DIR}/cmake/patches")
endif()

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
