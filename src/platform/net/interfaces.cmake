target_sources(lumisk_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/interface_list_linux.cpp)
