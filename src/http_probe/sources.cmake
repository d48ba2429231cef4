target_sources(lumisk_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/http_check.cpp)
