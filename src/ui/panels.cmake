target_sources(lumisk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/http_check_row.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_results.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_section.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_panel.cpp)
