# Application state, event log, per-frame update, toolbar and scan control.
target_sources(lumisk_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/url_display.cpp)
