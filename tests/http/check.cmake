lumisk_add_test(check_judging_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/check_judging_test.cpp)
lumisk_add_test(check_failure_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/check_failure_test.cpp ${HTTP_FIXTURES}
                NETNS)
lumisk_add_test(check_run_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/check_run_test.cpp ${HTTP_FIXTURES} NETNS
                LABELS threads TIMEOUT 90)
