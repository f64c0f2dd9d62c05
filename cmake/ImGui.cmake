# Dear ImGui from third_party/imgui (fetched by scripts/setup) with its SDL2 platform backend, its
# OpenGL 3 renderer backend and the std::string input helpers, as one library: orvane::imgui.
# Include its headers as <imgui.h>, <imgui_impl_sdl2.h>, <imgui_impl_opengl3.h>, <imgui_stdlib.h>.
set(ORVANE_IMGUI_DIR ${ORVANE_THIRD_PARTY}/imgui)
if(NOT EXISTS ${ORVANE_IMGUI_DIR}/imgui.h)
  message(FATAL_ERROR "Dear ImGui is missing from ${ORVANE_IMGUI_DIR}: run scripts/setup")
endif()

add_library(orvane_imgui STATIC
  ${ORVANE_IMGUI_DIR}/imgui.cpp
  ${ORVANE_IMGUI_DIR}/imgui_draw.cpp
  ${ORVANE_IMGUI_DIR}/imgui_tables.cpp
  ${ORVANE_IMGUI_DIR}/imgui_widgets.cpp
  ${ORVANE_IMGUI_DIR}/imgui_demo.cpp
  ${ORVANE_IMGUI_DIR}/misc/cpp/imgui_stdlib.cpp
  ${ORVANE_IMGUI_DIR}/backends/imgui_impl_sdl2.cpp
  ${ORVANE_IMGUI_DIR}/backends/imgui_impl_opengl3.cpp
)
add_library(orvane::imgui ALIAS orvane_imgui)
# SYSTEM: the library's own warnings are not ours to fix.
target_include_directories(orvane_imgui SYSTEM PUBLIC
  ${ORVANE_IMGUI_DIR} ${ORVANE_IMGUI_DIR}/backends ${ORVANE_IMGUI_DIR}/misc/cpp)
# The OpenGL 3 backend loads the GL functions it needs with its own small loader.
target_link_libraries(orvane_imgui PUBLIC PkgConfig::SDL2 ${CMAKE_DL_LIBS})
