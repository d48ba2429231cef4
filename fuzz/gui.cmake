lumisk_add_fuzzer(fuzz_icon ${CMAKE_CURRENT_LIST_DIR}/fuzz_icon.cpp)
