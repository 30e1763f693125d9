#!/usr/bin/env bash
# Builds libarchive, with the zlib and liblzma it reads zip and 7z with, as
# static libraries for the Windows program (mingw) or the web page
# (emscripten), from Debian's own source packages, into build-deps/TARGET,
# once: a later run with the same offer of versions does nothing. The
# versions are Debian 12's, the newest whose sources apt can fetch;
# build-deps/TARGET/VERSIONS names them, build-deps/TARGET/licences holds
# their licences.
#
# usage: cmake/deps.sh [mingw|emscripten]   (default mingw)
# Needs: dpkg-dev, cmake, and g++-mingw-w64-x86-64-posix or emscripten; the
# sources' entries are made from the machine's own apt sources, for this
# script alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
target=${1:-mingw}
case "$target" in
  mingw) toolchain=$root/cmake/mingw-w64-x86_64.cmake ;;
  emscripten)
    toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
    export NODE_PATH=/usr/share/nodejs
    ;;
  *) echo "usage: cmake/deps.sh [mingw|emscripten]" >&2; exit 2 ;;
esac
prefix=$root/build-deps/$target
work=$root/build-deps/src-$target
packages=(zlib xz-utils libarchive)

# Source entries beside the binary ones, made from them (the same archives,
# suites and keys, as deb-src), in an apt configuration of this script's
# own, removed again at its end: the machine's sources and lists stay as
# they are.
aptdir=$(mktemp -d)
trap 'rm -rf "$aptdir"' EXIT
mkdir -p "$aptdir/parts" "$aptdir/lists/partial" "$aptdir/cache/archives/partial"
for f in /etc/apt/sources.list.d/*.sources; do
  case "$f" in */kv1sndx-src-*) continue ;; esac  # made for good by earlier versions
  if [ -e "$f" ]; then sed 's/^Types: deb$/Types: deb-src/' "$f" > "$aptdir/parts/$(basename "$f")"; fi
done
sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$aptdir/sources.list" 2> /dev/null || true
cat > "$aptdir/apt.conf" << EOF
Dir::Etc::SourceList "$aptdir/sources.list";
Dir::Etc::SourceParts "$aptdir/parts";
Dir::State::Lists "$aptdir/lists";
Dir::Cache "$aptdir/cache";
APT::Sandbox::User "root";
EOF
export APT_CONFIG=$aptdir/apt.conf
apt-get update -q > "$aptdir/update.log" 2>&1 || { cat "$aptdir/update.log" >&2; exit 1; }

# What apt offers of each source, newest first: the newest that can be
# fetched is built. The build is kept while the offer stays the same.
offered=""
for p in "${packages[@]}"; do
  v=$(apt-cache showsrc "$p" | sed -n 's/^Version: //p' | sort -Vru | tr '\n' ' ')
  [ -n "$v" ] || { echo "deps.sh: no source package $p" >&2; exit 1; }
  offered+="$p: $v; "
done
if [ -f "$prefix/OFFERED" ] && [ "$(cat "$prefix/OFFERED")" = "$offered" ]; then
  echo "deps.sh: $(cat "$prefix/VERSIONS")(built already)"
  exit 0
fi

rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/lib" "$prefix/include" "$prefix/licences"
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

# Configures SOURCE_DIR for the target and builds its static library TARGET.
build() {  # SOURCE_DIR TARGET CMAKE_ARGS...
  local src=$1 what=$2
  shift 2
  cmake -S "$src" -B "$src/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF "$@" > "$src/build.log" 2>&1 || { cat "$src/build.log" >&2; exit 1; }
  cmake --build "$src/build" --target "$what" -j "$(nproc)" >> "$src/build.log" 2>&1 ||
    { tail -40 "$src/build.log" >&2; exit 1; }
}

# zlib: the static library alone (Debian's source has no Windows resource
# file for the DLL), and its two headers.
zlib=$(ls -d zlib-*/)
mkdir -p "$zlib/win32" && touch "$zlib/win32/zlib1.rc"  # named by the DLL's target, not built
build "$zlib" zlibstatic
cp "$(ls "$zlib"/build/libzlibstatic.a "$zlib"/build/libz.a 2> /dev/null | head -1)" "$prefix/lib/libz.a"
cp "$zlib/zlib.h" "$zlib/build/zconf.h" "$prefix/include/"
sed -n '/Copyright notice/,/madler@/p' "$zlib/README" > "$prefix/licences/zlib.txt"

# liblzma alone, without threads (the page has none to give it).
xz=$(ls -d xz-utils-*/)
threads=(-DENABLE_THREADS=yes)
# CMake cannot tell WebAssembly's byte order by compiling a test: it is
# little-endian.
[ "$target" = emscripten ] && threads=(-DENABLE_THREADS=no -DCMAKE_C_BYTE_ORDER=LITTLE_ENDIAN)
build "$xz" liblzma "${threads[@]}"
cp "$xz/build/liblzma.a" "$prefix/lib/liblzma.a"
cp -r "$xz/src/liblzma/api/lzma.h" "$xz/src/liblzma/api/lzma" "$prefix/include/"
cp "$xz/COPYING" "$prefix/licences/xz-utils.txt"

# libarchive: the static library alone, with the readers the tool uses
# and the two libraries above. Whether zlib wants ZLIB_WINAPI is told, not
# tried: trying runs a test program, which a cross build cannot (and
# CMake 3.25 crashes on); the zlib built above does not.
archive=$(ls -d libarchive-*/)
build "$archive" archive_static -DENABLE_TEST=OFF \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
  -DZLIB_WINAPI=0 -DZLIB_WINAPI_WITH_LIB="$prefix/lib/libz.a" \
  -DLIBLZMA_INCLUDE_DIR="$prefix/include" -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" \
  -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_OPENSSL=OFF -DENABLE_LIBXML2=OFF \
  -DENABLE_EXPAT=OFF -DENABLE_BZip2=OFF -DENABLE_LZ4=OFF -DENABLE_ZSTD=OFF -DENABLE_CNG=OFF \
  -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_WERROR=OFF
cp "$(ls "$archive"/build/libarchive/libarchive_static.a "$archive"/build/libarchive/libarchive.a \
  2> /dev/null | head -1)" "$prefix/lib/libarchive.a"
cp "$archive/libarchive/archive.h" "$archive/libarchive/archive_entry.h" "$prefix/include/"
cp "$archive/COPYING" "$prefix/licences/libarchive.txt"

echo "$versions" > "$prefix/VERSIONS"
echo "$offered" > "$prefix/OFFERED"
echo "deps.sh: built $versions into $prefix"
