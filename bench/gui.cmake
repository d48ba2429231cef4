lumisk_add_benchmark(gui_bench ${CMAKE_CURRENT_LIST_DIR}/gui_bench.cpp)
