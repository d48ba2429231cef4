# Applied to every target of the tree, the libraries included, so that a
# sanitizer sees the whole program (system libraries stay uninstrumented).
if(LUMISK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(LUMISK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
elseif(NOT LUMISK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "LUMISK_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The parsers live in the libraries: coverage must be measured there, not only
# in the fuzz targets' own files, or the fuzzer is blind to them.
if(LUMISK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LUMISK_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
