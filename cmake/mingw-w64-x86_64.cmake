# Cross-building for 64-bit Windows with Debian's mingw-w64, in its variant
# with POSIX threads (std::thread and std::mutex need it).
#
# LUMISK_WINDOWS_DEPS names the prefix that tools/windows-deps.sh prints: the
# Windows builds of the libraries, found there and in mingw-w64's own root
# (which holds Debian's libz-mingw-w64-dev), never in the host's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMISK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMISK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMISK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMISK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${LUMISK_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${LUMISK_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "archive indexer")

if(NOT LUMISK_WINDOWS_DEPS AND DEFINED ENV{LUMISK_WINDOWS_DEPS})
  set(LUMISK_WINDOWS_DEPS $ENV{LUMISK_WINDOWS_DEPS})
endif()
if(NOT LUMISK_WINDOWS_DEPS)
  message(FATAL_ERROR "LUMISK_WINDOWS_DEPS is not set: export LUMISK_WINDOWS_DEPS=$(bash tools/windows-deps.sh)")
endif()
# try_compile projects read this file again; hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LUMISK_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH ${LUMISK_WINDOWS_DEPS} /usr/${LUMISK_MINGW_TRIPLE})
# pkg-config looks in the prefix only, and gives its paths unchanged.
set(ENV{PKG_CONFIG_LIBDIR} ${LUMISK_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives only: the executable carries its libraries, so it needs no
# DLL beyond those that Windows ships.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)
# ...and the compiler's own runtime (libstdc++, libgcc, winpthread) with them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
