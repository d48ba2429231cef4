target_sources(lumisk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/http_check_row.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_results.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_section.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_panel.cpp)
# The check thread's body comes with the http_probe sources; until they are in
# the tree a stand-in keeps the interface linkable.
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/http_probe/http_check.hpp)
  target_sources(lumisk_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/http_check_standin.cpp)
endif()
