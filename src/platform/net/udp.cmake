target_sources(lumisk_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/udp_socket_posix.cpp ${CMAKE_CURRENT_LIST_DIR}/ip_address.cpp)
