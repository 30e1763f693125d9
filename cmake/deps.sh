#!/usr/bin/env bash
# Builds libarchive, with the zlib and liblzma it reads zip and 7z with, as
# static libraries for the Windows program (mingw-w64), from Debian's own
# source packages, into build-deps/mingw, once: a later run with the same
# versions does nothing. The versions are Debian 12's, as apt gives their
# sources; build-deps/mingw/VERSIONS names them.
#
# usage: cmake/deps.sh
# Needs: dpkg-dev, cmake, g++-mingw-w64-x86-64-posix, and deb-src entries,
# which it derives from the machine's own apt sources where there are none.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix=$root/build-deps/mingw
work=$root/build-deps/src
toolchain=$root/cmake/mingw-w64-x86_64.cmake
packages=(zlib xz-utils libarchive)

# Source entries beside the binary ones, made from them: the same archives,
# suites and keys, as deb-src.
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed 's/^Types: deb$/Types: deb-src/' "$f" > "/etc/apt/sources.list.d/kv1sndx-src-$(basename "$f")"
  done
  apt-get update -q
fi

# What apt offers of each source, newest first: the newest that can be
# fetched is built. The build is kept while the offer stays the same.
offered=""
for p in "${packages[@]}"; do
  v=$(apt-cache showsrc "$p" | sed -n 's/^Version: //p' | sort -Vru | tr '\n' ' ')
  [ -n "$v" ] || { echo "deps.sh: no source package $p" >&2; exit 1; }
  offered+="$p: $v; "
done
if [ -f "$prefix/OFFERED" ] && [ "$(cat "$prefix/OFFERED")" = "$offered" ]; then
  echo "deps.sh: $(cat "$prefix/VERSIONS") (built already)"
  exit 0
fi

rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"
versions=""
for p in "${packages[@]}"; do
  got=""
  for v in $(apt-cache showsrc "$p" | sed -n 's/^Version: //p' | sort -Vru); do
    if apt-get source -q --only-source "$p=$v" > "$p.log" 2>&1; then
      got=$v
      break
    fi
  done
  [ -n "$got" ] || { cat "$p.log" >&2; echo "deps.sh: cannot fetch the source of $p" >&2; exit 1; }
  versions+="$p=$got "
done

build() {  # SOURCE_DIR CMAKE_ARGS...
  local src=$1
  shift
  cmake -S "$src" -B "$src/build-mingw" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" > "$src/build-mingw.log"
  cmake --build "$src/build-mingw" -j "$(nproc)" >> "$src/build-mingw.log" 2>&1
  cmake --install "$src/build-mingw" >> "$src/build-mingw.log"
}

# zlib: the static library alone (Debian's source has no Windows resource
# file for the DLL), and its two headers.
zlib=$(ls -d zlib-*/)
cmake -S "$zlib" -B "$zlib/build-mingw" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release > "$zlib/build-mingw.log"
cmake --build "$zlib/build-mingw" --target zlibstatic -j "$(nproc)" >> "$zlib/build-mingw.log"
mkdir -p "$prefix/lib" "$prefix/include"
cp "$zlib/build-mingw/libzlibstatic.a" "$prefix/lib/libz.a"
cp "$zlib/zlib.h" "$zlib/build-mingw/zconf.h" "$prefix/include/"
build "$(ls -d xz-utils-*/)"
# libarchive: the static library alone, with the readers the tool uses
# and the two libraries above. Whether zlib wants ZLIB_WINAPI is told, not
# tried: trying runs a test program, which a cross build cannot (and
# CMake 3.25 crashes on); the zlib built above does not.
archive=$(ls -d libarchive-*/)
cmake -S "$archive" -B "$archive/build-mingw" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DENABLE_TEST=OFF \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
  -DZLIB_WINAPI=0 -DZLIB_WINAPI_WITH_LIB="$prefix/lib/libz.a" \
  -DLIBLZMA_INCLUDE_DIR="$prefix/include" -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" \
  -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_OPENSSL=OFF -DENABLE_LIBXML2=OFF \
  -DENABLE_EXPAT=OFF -DENABLE_BZip2=OFF -DENABLE_LZ4=OFF -DENABLE_ZSTD=OFF -DENABLE_CNG=OFF \
  -DENABLE_ICONV=OFF -DENABLE_WERROR=OFF > "$archive/build-mingw.log"
cmake --build "$archive/build-mingw" --target archive_static -j "$(nproc)" >> "$archive/build-mingw.log" 2>&1
cp "$archive/build-mingw/libarchive/libarchive_static.a" "$prefix/lib/libarchive.a"
cp "$archive/libarchive/archive.h" "$archive/libarchive/archive_entry.h" "$prefix/include/"
# Their licences, which go beside the program.
mkdir -p "$prefix/licences"
cp "$archive/COPYING" "$prefix/licences/libarchive.txt"
cp "$(ls -d xz-utils-*/)COPYING" "$prefix/licences/xz-utils.txt"
sed -n '/Copyright notice/,/^$/p;/(C) 1995/,/madler/p' "$zlib/README" > "$prefix/licences/zlib.txt"
echo "$versions" > "$prefix/VERSIONS"
echo "$offered" > "$prefix/OFFERED"
echo "deps.sh: built $versions into $prefix"
