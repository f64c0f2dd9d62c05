# The hub screen's rules, its state machine in a headless Dear ImGui context against the fake hub,
# and the avatar thumbnails on the recording renderer.
orvane_test(hub_screen_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/hub_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hub_screen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/avatar_thumbnails_test.cpp
  LIBS orvane::hub_screen orvane::updater orvane::release_key_test orvane::fakehub orvane::fake_renderer orvane::imgui_headless
)

# The character page, the marketplace, the workshop and selling, headless against the fake hub.
orvane_test(hub_store_pages_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hub_store_pages_test.cpp
  LIBS orvane::hub_screen orvane::updater orvane::release_key_test orvane::fakehub orvane::fake_renderer orvane::imgui_headless
)

# In a real window on the virtual display, with a real server for the join.
orvane_test(hub_screen_window_tests WINDOW
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hub_screen_window_test.cpp
  LIBS orvane::hub_screen orvane::updater orvane::release_key_test orvane::fakehub orvane::gl_readback
       orvane::net orvane::udp orvane_server_process PkgConfig::EPOXY
  TIMEOUT 300
)
target_compile_definitions(hub_screen_window_tests PRIVATE
  ORVANE_SERVER_PROGRAM="$<TARGET_FILE:OrvaneServer>"
  ORVANE_EXAMPLE_FOLDER="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(hub_screen_window_tests OrvaneServer)
# One window per process: Dear ImGui's GL loader keeps the first context's functions.
if(NOT ORVANE_FUZZ)
  set_tests_properties(hub_screen_window_tests PROPERTIES ENVIRONMENT "GTEST_FILTER=*TheSignInForm")
  foreach(case TheGamesPage TheCharacterPage TheItemWindow JoiningAGameServedByARealServer TheFriendsPage AChat)
    add_test(NAME hub_screen_window_tests_${case} COMMAND hub_screen_window_tests --gtest_filter=*${case})
    set_tests_properties(hub_screen_window_tests_${case} PROPERTIES TIMEOUT 300)
    orvane_window_test(hub_screen_window_tests_${case})
  endforeach()
endif()
