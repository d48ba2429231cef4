lumisk_add_fuzzer(fuzz_url ${CMAKE_CURRENT_LIST_DIR}/fuzz_url.cpp)
