# Jolt Physics from third_party/jolt (fetched by scripts/setup), built as one static library.
# Jolt checks at start-up that its users were compiled with the same JPH_* configuration, so
# every definition and instruction-set flag below is PUBLIC and reaches whoever includes Jolt.
# The configuration follows Jolt's own build defaults, minus the parts we never use: no debug
# renderer and no profiler; no samples or tests. The fetched tree carries no object-stream
# serialisation, so JPH_OBJECT_STREAM stays off (we never save Jolt objects).
if(TARGET orvane_jolt)
  return()
endif()

set(ORVANE_JOLT_DIR ${ORVANE_THIRD_PARTY}/jolt)
if(NOT EXISTS ${ORVANE_JOLT_DIR}/Jolt/Jolt.h)
  message(FATAL_ERROR "Jolt Physics is missing from ${ORVANE_JOLT_DIR}: run scripts/setup")
endif()

file(GLOB_RECURSE ORVANE_JOLT_SOURCES CONFIGURE_DEPENDS ${ORVANE_JOLT_DIR}/Jolt/*.cpp)
add_library(orvane_jolt STATIC ${ORVANE_JOLT_SOURCES})
add_library(Jolt::Jolt ALIAS orvane_jolt)

# SYSTEM keeps Jolt's headers out of our warnings.
target_include_directories(orvane_jolt SYSTEM PUBLIC ${ORVANE_JOLT_DIR})

target_compile_definitions(orvane_jolt PUBLIC
  JPH_OBJECT_LAYER_BITS=16
  $<$<CONFIG:Debug>:JPH_ENABLE_ASSERTS>
)

# Jolt's default x86-64 instruction sets. The compiler turns them into JPH_USE_* inside Jolt's
# headers, so our code must see the same flags.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
  target_compile_options(orvane_jolt PUBLIC
    -msse4.1 -msse4.2 -mpopcnt -mavx -mavx2 -mbmi -mlzcnt -mf16c -mfma)
endif()

# Our code derives from Jolt's interfaces and so needs their type information: Jolt keeps RTTI.
# Its own sources are not ours to warn about.
target_compile_options(orvane_jolt PRIVATE -w $<$<CONFIG:Release>:-O3>)
