# The real program under Xvfb; each case in its own network namespace.
if(TARGET lumisk AND TARGET fake_mdns_device)
  find_package(X11 REQUIRED)
  lumisk_add_test(window_program_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_program_test.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/window_support.cpp LIBS X11::X11 NETNS TIMEOUT 90)
  target_compile_definitions(window_program_test PRIVATE LUMISK_PROGRAM="$<TARGET_FILE:lumisk>"
                                                         FAKE_MDNS_DEVICE="$<TARGET_FILE:fake_mdns_device>")
  add_dependencies(window_program_test lumisk fake_mdns_device)
endif()
