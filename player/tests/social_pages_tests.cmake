# The hub screen's social pages in a headless Dear ImGui context against the fake hub.
orvane_test(social_pages_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/social_pages_test.cpp
  LIBS orvane::hub_screen orvane::updater orvane::release_key_test orvane::fakehub orvane::fake_renderer orvane::imgui_headless fmt::fmt
  TIMEOUT 300
)
