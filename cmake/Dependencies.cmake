# Libraries from the system (installed by scripts/setup) and from third_party/.
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/LuaJIT.cmake)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# The process filter of the programs that run game scripts.
pkg_check_modules(SECCOMP REQUIRED IMPORTED_TARGET libseccomp)
# The window, its input and the GL context (SDL2); GL functions through libepoxy.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
# PNG and JPEG decoding and PNG writing (the implementations are in libstb).
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
if(NOT ORVANE_FUZZ)
  find_package(GTest REQUIRED)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ImGui.cmake)
