# Application state, event log, per-frame update, toolbar and scan control.
target_sources(lumisk_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/url_display.cpp ${CMAKE_CURRENT_LIST_DIR}/start_up.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/event_log.cpp ${CMAKE_CURRENT_LIST_DIR}/spawn.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/toolbar.cpp ${CMAKE_CURRENT_LIST_DIR}/frame.cpp)
