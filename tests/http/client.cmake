# Client tests talk to servers on 127.0.0.1 and resolve names: each case runs
# in a network namespace of its own.
set(HTTP_FIXTURES ${PROJECT_SOURCE_DIR}/tests/fixtures/http_script_server.cpp
                  ${PROJECT_SOURCE_DIR}/tests/fixtures/tls_test_pki.cpp)
lumisk_add_test(client_parse_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_parse_test.cpp ${HTTP_FIXTURES})
lumisk_add_test(client_request_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_request_test.cpp ${HTTP_FIXTURES}
                NETNS)
lumisk_add_test(client_tls_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_tls_test.cpp ${HTTP_FIXTURES} NETNS
                LABELS threads)
lumisk_add_test(client_nginx_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_nginx_test.cpp ${HTTP_FIXTURES}
                NETNS LABELS threads)
