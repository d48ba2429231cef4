find_package(GTest REQUIRED)
include(GoogleTest)

# How a cross build runs a NETNS test inside its namespace; the build's own
# CMAKE_CROSSCOMPILING_EMULATOR runs the others. Empty for a native build.
set(LUMISK_NETNS_EMULATOR "" CACHE STRING "Runner of the cross-built tests that need a network namespace")

# lumisk_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [NETNS [NETNS_SETUP script]] [SERIAL] [TIMEOUT s])
# One GoogleTest executable; every test case becomes its own ctest entry,
# discovered when ctest runs (building needs no namespace and no root). NETNS
# runs each case in a network namespace of its own that holds only loopback
# (with a multicast route), so nothing it sends can leave the machine and
# parallel cases never hear one another. SERIAL runs each case alone: the
# window tests measure time and CPU. NETNS_SETUP names a script that gets the
# namespace ready and then runs the test (its arguments are the test command).
function(lumisk_add_test name)
  cmake_parse_arguments(T "NETNS;SERIAL" "TIMEOUT;NETNS_SETUP" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE LUMISK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             LUMISK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  lumisk_warnings(${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(T_NETNS)
    # A cross build's runner for such tests (wine with a server of its own, for
    # Windows) runs inside the namespace.
    set(runner ${PROJECT_SOURCE_DIR}/tools/netns-run.sh ${T_NETNS_SETUP} ${LUMISK_NETNS_EMULATOR})
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${props})
endfunction()
