lumisk_add_fuzzer(fuzz_json_read ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_json_read.cpp)
