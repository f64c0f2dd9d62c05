orvane_test(editor_menus_tests SOURCES menus_test.cpp
  LIBS orvane::editor orvane::fake_renderer orvane::imgui_headless)
orvane_test(editor_local_test_tests SOURCES local_test_test.cpp
  LIBS orvane::editor orvane::fake_renderer orvane::imgui_headless orvane_server_process)

# The ribbon in the program's window, and a real local test with the programs built beside the
# editor, on a virtual display.
orvane_test(editor_menus_window_tests WINDOW SOURCES menus_window_test.cpp
  LIBS orvane::editor orvane::gl_readback orvane_server_process)
target_compile_definitions(editor_menus_window_tests PRIVATE
  ORVANE_EXAMPLE_FOLDER="${PROJECT_SOURCE_DIR}/examples"
  ORVANE_EDITOR_FOLDER="$<TARGET_FILE_DIR:OrvaneEditor>"
  ORVANE_TEST_OUTPUT_FOLDER="${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(editor_menus_window_tests OrvaneEditor)
