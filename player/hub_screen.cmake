# The hub screen: signing in, the top bar, the games list, joining through the hub, reports and the
# avatar thumbnails of the hub pages, the character page, the marketplace and the workshop.
orvane_library(orvane_hub_screen orvane::hub_screen
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/avatar_thumbnails.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hub_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hub_screen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hub_store_pages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hub_workshop_pages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/social_pages.cpp
  PUBLIC_LIBS orvane::store orvane::core orvane::files orvane::render orvane::hub orvane::updater orvane::imgui orvane::social fmt::fmt
)
