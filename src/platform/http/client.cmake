# The HTTP/1.1 client, its TLS and gzip layers, and the built-in trust anchors.
target_sources(lumisk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/reply_head.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chunked.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gzip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client.cpp)
# Debian's bundle of public web trust anchors, taken at build time: at run
# time the program trusts only these, never the system's store. The generated
# source must come from the directory that defines lumisk_core, hence the
# deferred call there.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL
  lumisk_embed lumisk_core root_certificates /etc/ssl/certs/ca-certificates.crt)
