# lumisk_embed(<target> <symbol> <file>): compiles the bytes of <file> into
# <target> as `extern const std::span<const std::uint8_t> <symbol>` (declared in
# platform/embedded.hpp), so binary inputs travel inside the executable. Call
# it in the directory that defines <target>.
add_executable(lumisk_embed_tool ${CMAKE_CURRENT_LIST_DIR}/../tools/embed.cpp)

function(lumisk_embed target symbol file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND lumisk_embed_tool ${symbol} ${file} ${out}
    DEPENDS lumisk_embed_tool ${file}
    COMMENT "Embedding ${file} as ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
