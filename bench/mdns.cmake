lumisk_add_benchmark(mdns_bench ${CMAKE_CURRENT_LIST_DIR}/mdns_bench.cpp)
target_include_directories(mdns_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
