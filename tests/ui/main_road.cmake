# Tests of the application state, event log, per-frame update and toolbar.
lumisk_add_test(main_road_url_display_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_road_url_display_test.cpp)
