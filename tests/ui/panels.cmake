# Tests of the check row, the result list, the device section and the help panel.
set(_panels ${CMAKE_CURRENT_LIST_DIR})
lumisk_add_test(panels_normalise_test SOURCES ${_panels}/panels_normalise_test.cpp)
# The recording harness comes with the widget layer's implementation.
if(EXISTS ${PROJECT_SOURCE_DIR}/src/platform/gui/sources.cmake)
  lumisk_add_test(panels_check_row_test SOURCES ${_panels}/panels_check_row_test.cpp LABELS threads)
  lumisk_add_test(panels_results_test SOURCES ${_panels}/panels_results_test.cpp)
  lumisk_add_test(panels_devices_test SOURCES ${_panels}/panels_devices_test.cpp)
  lumisk_add_test(panels_help_test SOURCES ${_panels}/panels_help_test.cpp)
endif()
# The real program under Xvfb; each case in its own network namespace.
if(TARGET lumisk AND TARGET fake_mdns_device)
  find_package(X11 REQUIRED)
  lumisk_add_test(window_check_program_test SOURCES ${_panels}/window_check_program_test.cpp
                  ${_panels}/window_support.cpp LIBS X11::X11 LABELS threads NETNS TIMEOUT 90)
  target_compile_definitions(window_check_program_test PRIVATE LUMISK_PROGRAM="$<TARGET_FILE:lumisk>"
                                                               FAKE_MDNS_DEVICE="$<TARGET_FILE:fake_mdns_device>")
  add_dependencies(window_check_program_test lumisk fake_mdns_device)
endif()
