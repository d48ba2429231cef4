# Applied to every target of the tree, the core library included, so that a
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
