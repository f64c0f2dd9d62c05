# Helpers shared by every folder of the project.

set(ORVANE_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

if(ORVANE_FUZZ)
  add_custom_target(fuzz_all)
  # Our own code gets coverage and sanitizers; the fuzz drivers add the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g)
  add_link_options(-fsanitize=address,undefined)
elseif(ORVANE_SANITIZE)
  # gcc leaves float-to-integer overflow out of "undefined"; clang's fuzz build has it already.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# orvane_library(<target> <alias> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(orvane_library target alias)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} STATIC ${L_SOURCES})
  add_library(${alias} ALIAS ${target})
  target_compile_options(${target} PRIVATE ${ORVANE_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
endfunction()

# orvane_test(<name> SOURCES ... LIBS ... [TIMEOUT seconds] [LABELS ...])
# One GoogleTest program, registered with CTest as one test.
function(orvane_test name)
  if(ORVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "WINDOW" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${ORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_WINDOW)
    orvane_window_test(${name})
  endif()
endfunction()

# orvane_window_test(<test>): the test opens real windows on the virtual display that ctest runs
# under. Such tests take turns: a window that opens takes the keyboard focus from the others, and
# a window losing the focus lets go of its keys and buttons, which a test driving input would miss.
function(orvane_window_test name)
  set_tests_properties(${name} PROPERTIES RESOURCE_LOCK virtual_display)
endfunction()

# orvane_bench(<name> SOURCES ... LIBS ...): a benchmark program under bench/.
function(orvane_bench name)
  if(ORVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_compile_options(${name} PRIVATE ${ORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# orvane_fuzz(<name> SOURCES ... LIBS ...): a libFuzzer target, built only with ORVANE_FUZZ.
# Its seed corpus lives in fuzz/corpus/<name>/.
function(orvane_fuzz name)
  if(NOT ORVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
  add_dependencies(fuzz_all ${name})
endfunction()
