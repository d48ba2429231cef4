# The real program under Xvfb, beside the fake test device; each case in a
# network namespace of its own (the X server and the device live there only).
# They measure CPU time and drive the window by its pixels, so they run one
# at a time, alone.
if(TARGET lumisk AND TARGET fake_mdns_device)
  find_package(X11 REQUIRED)
  add_executable(window_program_test ${CMAKE_CURRENT_LIST_DIR}/window_program_test.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/window_support.cpp)
  target_link_libraries(window_program_test PRIVATE lumisk_core X11::X11 GTest::gtest GTest::gtest_main)
  target_include_directories(window_program_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(
    window_program_test PRIVATE LUMISK_BINARY_DIR="${PROJECT_BINARY_DIR}" LUMISK_PROGRAM="$<TARGET_FILE:lumisk>"
                                FAKE_MDNS_DEVICE="$<TARGET_FILE:fake_mdns_device>")
  lumisk_warnings(window_program_test)
  add_dependencies(window_program_test lumisk fake_mdns_device)
  set_target_properties(window_program_test PROPERTIES CROSSCOMPILING_EMULATOR
                                                       ${PROJECT_SOURCE_DIR}/tools/netns-run.sh)
  gtest_discover_tests(window_program_test DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 90 RUN_SERIAL TRUE)
endif()
