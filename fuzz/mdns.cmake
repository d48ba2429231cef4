lumisk_add_fuzzer(fuzz_mdns_reply ${CMAKE_CURRENT_LIST_DIR}/fuzz_mdns_reply.cpp)
