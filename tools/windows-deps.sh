#!/usr/bin/env bash
# tools/windows-deps.sh: builds the Windows x64 libraries that lumisk.exe and
# its tests link, from Debian's own source packages, with Debian's mingw-w64
# cross compiler, and prints the prefix that holds them on its last line.
#
#   export LUMISK_WINDOWS_DEPS=$(bash tools/windows-deps.sh)
#
# Built: Dear ImGui (core, imgui_stdlib, the GLFW and OpenGL 3 backends), GLFW,
# OpenSSL (static libraries only), libidn2, and GoogleTest from the sources
# that Debian's googletest package installs. zlib is Debian's binary
# libz-mingw-w64-dev, used where it lies. Everything is static.
#
# The prefix is <cache>/<key>, where <cache> is $LUMISK_WINDOWS_DEPS_CACHE or
# /var/cache/lumisk-windows-deps, and <key> a digest of the package versions,
# the cross compiler's version and this script: a second run with the same
# inputs builds nothing. Downloaded sources stay in
# <cache>/sources.
#
# Sources come from the machine's own package registry: a private copy of its
# sources list with "Types: deb-src" and a private lists folder are handed to
# apt-get, so the machine's apt configuration and state stay untouched.
# Nothing else is fetched.
set -euo pipefail

cache=${LUMISK_WINDOWS_DEPS_CACHE:-/var/cache/lumisk-windows-deps}
jobs=${JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
system_sources=/etc/apt/sources.list.d/debian.sources

# Build output goes to standard error; standard output carries the prefix only.
exec 3>&1 1>&2
say() { printf 'windows-deps: %s\n' "$*"; }
die() {
  say "$*"
  exit 1
}

for tool in $triple-gcc-posix $triple-g++-posix $triple-windres dpkg-source cmake ninja perl make; do
  command -v "$tool" >/dev/null || die "$tool is missing: run tools/install-deps.sh"
done
[ -f /usr/src/googletest/CMakeLists.txt ] || die "GoogleTest's sources are missing: run tools/install-deps.sh"
[ -f /usr/$triple/lib/libz.a ] || die "libz-mingw-w64-dev is missing: run tools/install-deps.sh"
[ -f $system_sources ] || die "$system_sources is missing: no package registry to take sources from"

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9 # one build at a time; a second run waits and then finds the prefix

installed_version() {
  dpkg-query -W -f='${Version}' "$1" 2>/dev/null || die "package $1 is not installed: run tools/install-deps.sh"
}

# --- The private view of the package registry -----------------------------
apt_dir=$cache/apt
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache"
sed 's/^Types:.*/Types: deb-src/' $system_sources >"$apt_dir/sources/debian.sources"
apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=")
say "reading the source package index"
if ! apt-get "${apt_options[@]}" -q update >"$apt_dir/update.log" 2>&1; then
  # An index from an earlier run still names what is in the cache.
  ls "$apt_dir/lists/"*Sources* >/dev/null 2>&1 || {
    cat "$apt_dir/update.log"
    die "cannot read the source package index"
  }
  say "the index could not be renewed; using the one from an earlier run"
fi

# The versions of a source package that the index offers, newest first.
offered_versions() {
  local versions=() v i j
  mapfile -t versions < <(apt-cache "${apt_options[@]}" showsrc --only-source "$1" 2>/dev/null |
    awk '/^Version:/ { print $2 }' | sort -u)
  for ((i = 1; i < ${#versions[@]}; i++)); do
    v=${versions[i]}
    for ((j = i - 1; j >= 0; j--)); do
      dpkg --compare-versions "${versions[j]}" ge "$v" && break
      versions[j + 1]=${versions[j]}
    done
    versions[j + 1]=$v
  done
  printf '%s\n' "${versions[@]}"
}

# Downloads (or finds in the cache) the newest offered version of source
# package $1 whose files the registry still serves; sets `version` and `dsc`.
fetch_source() {
  local name=$1 candidate folder
  version=""
  while read -r candidate; do
    [ -n "$candidate" ] || continue
    folder=$cache/sources/${name}_$candidate
    if [ ! -f "$folder/.complete" ]; then
      rm -rf "$folder"
      mkdir -p "$folder"
      say "fetching source package $name $candidate"
      if ! (cd "$folder" && apt-get "${apt_options[@]}" -q source --download-only "$name=$candidate") \
        >"$folder.log" 2>&1; then
        say "$name $candidate is listed but not served; trying an older version"
        rm -rf "$folder"
        continue
      fi
      touch "$folder/.complete"
    fi
    version=$candidate
    dsc=$(ls "$folder"/*.dsc)
    return
  done < <(offered_versions "$name")
  die "no version of source package $name can be fetched"
}

declare -A dsc_of version_of
manifest=""
for name in imgui glfw3 openssl libidn2; do
  fetch_source "$name"
  dsc_of[$name]=$dsc
  version_of[$name]=$version
  manifest+="$name $version"$'\n'
done
manifest+="googletest $(installed_version googletest)"$'\n'
manifest+="libz-mingw-w64-dev $(installed_version libz-mingw-w64-dev)"$'\n'
manifest+="g++-mingw-w64-x86-64-posix $(installed_version g++-mingw-w64-x86-64-posix)"$'\n'
manifest+="mingw-w64-x86-64-dev $(installed_version mingw-w64-x86-64-dev)"$'\n'
manifest+="script $(sha256sum <"$0" | cut -c1-16)"$'\n'
key=$(printf '%s' "$manifest" | sha256sum | cut -c1-16)
prefix=$cache/$key

if [ -f "$prefix/.complete" ]; then
  say "reusing $prefix"
  echo "$prefix" >&3
  exit 0
fi

# --- Building --------------------------------------------------------------
say "building into $prefix with $jobs jobs"
started=$(date +%s)
rm -rf "$prefix" "$cache/build-$key"
work=$cache/build-$key
mkdir -p "$prefix" "$work"
printf '%s' "$manifest" >"$prefix/manifest"

# The libraries' own CMake builds cross-compile with this.
toolchain=$work/toolchain.cmake
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH "$prefix" /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

unpack() { # unpack NAME → the unpacked source folder
  local into=$work/$1
  dpkg-source -q -x "${dsc_of[$1]}" "$into" >"$work/$1-unpack.log" 2>&1 || {
    cat "$work/$1-unpack.log"
    die "cannot unpack ${dsc_of[$1]}"
  }
  echo "$into"
}

cmake_build() { # cmake_build SOURCE BUILD [OPTIONS...]
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1 &&
    cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 &&
    cmake --install "$build" >>"$build.log" 2>&1 || {
    tail -n 40 "$build.log"
    die "building $source failed (log: $build.log)"
  }
}

log_step() { # log_step NAME LOG COMMAND...: runs COMMAND with its output in LOG
  local name=$1 log=$2
  shift 2
  "$@" >"$log" 2>&1 || {
    tail -n 40 "$log"
    die "building $name failed (log: $log)"
  }
}

build_openssl() {
  local src
  src=$(unpack openssl)
  # OpenSSL reads its configuration file from OPENSSLDIR when it starts, and
  # that file can load code, as can the engines and modules in the folders
  # beside it. Left to follow the prefix they would name paths such as
  # C:\var\cache\..., which any Windows user may create; these are the
  # folders that OpenSSL chooses for Windows, which take an administrator to
  # write. Configure takes any path not starting with / as relative to the
  # prefix, so they go into its Makefile.
  log_step openssl "$work/openssl.log" sh -c "cd '$src' &&
    CC=$triple-gcc-posix AR=$triple-ar RANLIB=$triple-ranlib RC=$triple-windres \
      ./Configure mingw64 no-shared no-tests --prefix='$prefix' --libdir=lib &&
    sed -i -e 's|^OPENSSLDIR=.*|OPENSSLDIR=C:/Program Files/Common Files/SSL|' \
      -e 's|^ENGINESDIR=.*|ENGINESDIR=C:/Program Files/OpenSSL/lib/engines-3|' \
      -e 's|^MODULESDIR=.*|MODULESDIR=C:/Program Files/OpenSSL/lib/ossl-modules|' Makefile &&
    make -j$jobs build_libs && make install_dev"
}

build_libidn2() {
  local src
  src=$(unpack libidn2)
  # Only the library: the bundled Unicode tables serve, as mingw-w64 has no
  # libunistring; gl/ generates headers that the rest include.
  log_step libidn2 "$work/libidn2.log" sh -c "cd '$src' &&
    ./configure --host=$triple CC=$triple-gcc-posix --prefix='$prefix' --disable-shared --enable-static \
      --disable-doc --disable-nls --disable-valgrind-tests --without-libiconv-prefix \
      --without-libunistring-prefix &&
    make -j$jobs -C gl && make -j$jobs -C unistring && make -j$jobs -C lib &&
    make -C lib install && make install-pkgconfigDATA"
}

build_glfw() {
  local src
  src=$(unpack glfw3)
  cmake_build "$src" "$work/glfw-build" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
}

build_googletest() {
  cmake_build /usr/src/googletest "$work/googletest-build"
}

# ImGui has no build system of its own; Debian's Makefile targets Linux. The
# same parts as Debian's libimgui.a that the program uses, with ImGui's own
# stb copies (Debian links its separate stb package instead).
build_imgui() {
  local src objects=() file object
  src=$(unpack imgui)
  mkdir -p "$work/imgui-obj" "$prefix/include/imgui/backends" "$prefix/lib/pkgconfig"
  for file in imgui.cpp imgui_demo.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp \
    misc/cpp/imgui_stdlib.cpp backends/imgui_impl_glfw.cpp backends/imgui_impl_opengl3.cpp; do
    object=$work/imgui-obj/$(basename "$file" .cpp).o
    objects+=("$object")
    echo "$triple-g++-posix -O2 -std=c++17 -I'$src' -I'$prefix/include' -c '$src/$file' -o '$object'"
  done >"$work/imgui-commands"
  log_step imgui "$work/imgui.log" sh -c "xargs -P $jobs -I{} sh -c '{}' <'$work/imgui-commands' &&
    $triple-ar rcs '$prefix/lib/libimgui.a' ${objects[*]}"
  install -m 0644 "$src"/*.h "$src/misc/cpp/imgui_stdlib.h" "$prefix/include/imgui/"
  install -m 0644 "$src"/backends/imgui_impl_glfw.h "$src"/backends/imgui_impl_opengl3*.h \
    "$prefix/include/imgui/backends/"
  local imgui_version=${version_of[imgui]%%[+-]*}
  cat >"$prefix/lib/pkgconfig/imgui.pc" <<EOF
prefix=$prefix
includedir=\${prefix}/include/imgui
libdir=\${prefix}/lib

Name: imgui
Description: Dear ImGui with imgui_stdlib and the GLFW and OpenGL 3 backends (static, Windows x64)
Version: $imgui_version
Requires: glfw3
Cflags: -I\${includedir}
Libs: -L\${libdir} -limgui -lopengl32 -limm32
EOF
}

# The builds do not depend on one another except ImGui on GLFW's headers; the
# two slow ones run side by side with the rest, sharing the jobs.
build_openssl &
openssl_build=$!
build_libidn2 &
libidn2_build=$!
build_glfw
build_imgui
build_googletest
wait $openssl_build || die "building openssl failed"
wait $libidn2_build || die "building libidn2 failed"

rm -rf "$work"
touch "$prefix/.complete"
say "built in $(($(date +%s) - started)) s: $prefix"
echo "$prefix" >&3
