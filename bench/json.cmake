# nlohmann::json serves only as the yardstick here; the program never links it.
find_package(nlohmann_json 3 REQUIRED)
lumisk_add_benchmark(json_bench ${CMAKE_CURRENT_SOURCE_DIR}/json_bench.cpp)
target_link_libraries(json_bench PRIVATE nlohmann_json::nlohmann_json)
lumisk_warnings(json_bench)
