# lumisk_embed(<target> <symbol> <file>): compiles the bytes of <file> into
# <target> as `extern const std::span<const std::uint8_t> <symbol>` (declared in
# platform/embedded.hpp), so binary inputs travel inside the executable. Call
# it in the directory that defines <target>.
if(CMAKE_CROSSCOMPILING)
  # The tool runs where the build runs: made with that machine's compiler.
  find_program(LUMISK_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
  set(LUMISK_EMBED_TOOL ${CMAKE_BINARY_DIR}/host/lumisk_embed_tool)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host)
  execute_process(COMMAND ${LUMISK_HOST_CXX} -std=c++20 -O2 ${CMAKE_CURRENT_LIST_DIR}/../tools/embed.cpp -o
                          ${LUMISK_EMBED_TOOL} RESULT_VARIABLE host_tool_failed)
  if(host_tool_failed)
    message(FATAL_ERROR "cannot build tools/embed.cpp with ${LUMISK_HOST_CXX}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../tools/embed.cpp)
else()
  add_executable(lumisk_embed_tool ${CMAKE_CURRENT_LIST_DIR}/../tools/embed.cpp)
  set(LUMISK_EMBED_TOOL lumisk_embed_tool)
endif()

function(lumisk_embed target symbol file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${LUMISK_EMBED_TOOL} ${symbol} ${file} ${out}
    DEPENDS ${LUMISK_EMBED_TOOL} ${file}
    COMMENT "Embedding ${file} as ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
