# Tests of the application state, event log, per-frame update and toolbar.
set(_here ${CMAKE_CURRENT_LIST_DIR})
lumisk_add_test(main_road_url_display_test SOURCES ${_here}/main_road_url_display_test.cpp)
lumisk_add_test(main_road_start_up_test SOURCES ${_here}/main_road_start_up_test.cpp)
lumisk_add_test(main_road_event_log_test SOURCES ${_here}/main_road_event_log_test.cpp)
lumisk_add_test(main_road_drain_test SOURCES ${_here}/main_road_drain_test.cpp LABELS threads)
lumisk_add_test(main_road_scan_test SOURCES ${_here}/main_road_scan_test.cpp LABELS threads NETNS)
lumisk_add_test(main_road_interface_list_test SOURCES ${_here}/main_road_interface_list_test.cpp NETNS)
# The recording harness comes with the widget layer's implementation.
if(EXISTS ${PROJECT_SOURCE_DIR}/src/platform/gui/sources.cmake)
  lumisk_add_test(main_road_panels_test SOURCES ${_here}/main_road_panels_test.cpp LABELS threads NETNS)
endif()
