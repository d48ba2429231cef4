# cmake -DSYSTEM_ROOT=<dir> -DOUTPUT=<file> -P mozilla_roots.cmake
#
# Writes the program's trust anchors as one PEM bundle: the public Mozilla
# roots that Debian's ca-certificates package ships one file per root, in the
# order of their file names. Only that package-owned directory is read. The
# merged store (/etc/ssl/certs) and /usr/local are what an administrator
# changes, so a private or interception authority of the build machine never
# becomes trusted by the program. SYSTEM_ROOT is "/" for the build; tests give
# a copy of a machine's tree.
if(NOT DEFINED SYSTEM_ROOT OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "usage: cmake -DSYSTEM_ROOT=<dir> -DOUTPUT=<file> -P mozilla_roots.cmake")
endif()

set(dir "${SYSTEM_ROOT}/usr/share/ca-certificates/mozilla")
# GLOB sorts its result, which keeps the bundle the same from build to build.
file(GLOB roots LIST_DIRECTORIES false "${dir}/*.crt")
list(LENGTH roots count)
if(count EQUAL 0)
  message(FATAL_ERROR "no root certificates in ${dir}: install the ca-certificates package")
endif()

set(bundle "")
foreach(root IN LISTS roots)
  file(READ "${root}" pem)
  string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----" begins "${pem}")
  list(LENGTH begins certificates)
  if(NOT certificates EQUAL 1)
    message(FATAL_ERROR "${root} holds ${certificates} certificates, not one")
  endif()
  string(STRIP "${pem}" pem)
  string(APPEND bundle "${pem}\n")
endforeach()

file(WRITE "${OUTPUT}" "${bundle}")
