# The hub screen's rules, its state machine in a headless Dear ImGui context against the fake hub,
# and the avatar thumbnails on the recording renderer.
orvane_test(hub_screen_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/hub_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hub_screen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/avatar_thumbnails_test.cpp
  LIBS orvane::hub_screen orvane::updater orvane::release_key_test orvane::fakehub orvane::fake_renderer orvane::imgui_headless
)
