orvane_test(editor_menus_tests SOURCES menus_test.cpp
  LIBS orvane::editor orvane::fake_renderer orvane::imgui_headless)
orvane_test(editor_local_test_tests SOURCES local_test_test.cpp
  LIBS orvane::editor orvane::fake_renderer orvane::imgui_headless)
