# The widget layer, fonts, headless harness and icon decoder live in the core
# library, so panel tests run without a window; the GLFW shell is apart.
target_sources(lumisk_core PRIVATE fonts.cpp widgets_imgui.cpp headless.cpp icon.cpp)
lumisk_embed(lumisk_core font_sans /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
lumisk_embed(lumisk_core font_mono /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf)
lumisk_embed(lumisk_core favicon_ico ${PROJECT_SOURCE_DIR}/assets/favicon.ico)
# The generating rules live in this directory, the library in the top one: a
# target here carries the rules so that they run before the library compiles.
add_custom_target(
  lumisk_gui_embedded DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/embedded_font_sans.cpp
                              ${CMAKE_CURRENT_BINARY_DIR}/embedded_font_mono.cpp
                              ${CMAKE_CURRENT_BINARY_DIR}/embedded_favicon_ico.cpp)
add_dependencies(lumisk_core lumisk_gui_embedded)

add_library(lumisk_shell STATIC shell.cpp)
target_link_libraries(lumisk_shell PUBLIC lumisk_core PkgConfig::GLFW OpenGL::GL ${CMAKE_DL_LIBS})
lumisk_warnings(lumisk_shell)

