lumisk_add_fuzzer(fuzz_http_head ${CMAKE_CURRENT_LIST_DIR}/fuzz_http_head.cpp)
lumisk_add_fuzzer(fuzz_http_chunked ${CMAKE_CURRENT_LIST_DIR}/fuzz_http_chunked.cpp)
