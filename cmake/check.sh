#!/usr/bin/env bash
# What CI runs, for a contributor before a commit: as any user, keeping the
# build folders (each is built on where it was), with the packages that
# .ci/run installs already there. With no arguments every step; else the
# steps named, in the order below:
#
#   format      the tree follows .clang-format
#   lint        the page's JavaScript (eslint) and the Python helpers (pyflakes)
#   test        the README's test command
#   tidy        clang-tidy over the sources (the Windows ones in the windows step)
#   asan tsan   the tests under the sanitizers
#   noarchives  the build without libarchive, whose disc tests are skipped
#   fuzz        a minute of fuzzing from the seeds and the saved regressions
#   windows     the Windows program and the end-to-end tests under Wine
#   web         the page, and its test in Chromium, Firefox ESR and WebKitGTK; the page
#               with nothing inlined, in Chromium
#   packages    the .deb (lintian) and the Windows .zip
#
# Example: bash cmake/check.sh format lint test
set -euo pipefail
cd "$(dirname "$0")/.."

all=(format lint test tidy asan tsan noarchives fuzz windows web packages)
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=("${all[@]}")
for s in "${steps[@]}"; do
  case " ${all[*]} " in
    *" $s "*) ;;
    *) echo "check.sh: no step '$s'; the steps are: ${all[*]}" >&2; exit 2 ;;
  esac
done
wants() { case " ${steps[*]} " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
step() { echo "== check: $1 (from ${SECONDS} s)"; }

# Builds and tests use every processor the run may use (nproc counts those
# that taskset leaves it), where the caller chose no number of their own.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# The libraries cmake/deps.sh builds from Debian's sources need root once
# (apt-get source); after that they are kept in build-deps/. Where they
# are missing, they are built while the steps before the windows and web
# steps run (deps.sh configures one library after another, each on one
# processor), and those steps wait for them.
# One job for each, at once, each in a session of its own, which ends with
# this script whatever step fails; each fetches its sources through an apt
# configuration of its own.
declare -A depsjobs=() depslogs=()
trap 'for job in "${depsjobs[@]}"; do kill -- "-$job" 2> /dev/null || true; done; rm -f "${depslogs[@]}"' EXIT
for target in mingw emscripten; do
  uses=windows
  [ "$target" = emscripten ] && uses=web
  wants "$uses" || continue
  [ ! -e "build-deps/$target/lib/libarchive.a" ] || continue
  if [ "$(id -u)" -ne 0 ]; then
    echo "check.sh: build-deps/$target is missing: run 'bash cmake/deps.sh $target' as root once" >&2
    exit 1
  fi
  depslogs[$target]=$(mktemp)
  setsid bash cmake/deps.sh "$target" > "${depslogs[$target]}" 2>&1 &
  depsjobs[$target]=$!
done
waitdeps() {  # TARGET
  [ -n "${depsjobs[$1]:-}" ] || return 0
  local status=0
  wait "${depsjobs[$1]}" || status=$?
  cat "${depslogs[$1]}"
  [ "$status" -eq 0 ] || { echo "check.sh: the $1 libraries of cmake/deps.sh were not built" >&2; exit 1; }
}

if wants format; then
  step format
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
fi

if wants lint; then
  step lint
  # The page's scripts as assemble.py joins them: each part uses those before.
  # (eslint reads files below the folder it runs in only).
  python3 web/assemble.py --scripts web build-lint
  NODE_PATH=/usr/share/nodejs eslint --no-eslintrc -c web/.eslintrc.json build-lint/page.js build-lint/worker.js
  git ls-files '*.py' | xargs pyflakes3
fi

if wants test; then
  step test
  cmake --workflow --preset test
fi

if wants tidy; then
  step tidy
  # With the compile commands of the default build (made if need be).
  [ -e build/compile_commands.json ] || cmake --preset default > /dev/null
  run-clang-tidy -p build -quiet 'src/'
fi

if wants asan; then
  step asan
  cmake --workflow --preset asan
fi
if wants tsan; then
  step tsan
  cmake --workflow --preset tsan
fi
if wants noarchives; then
  step noarchives
  cmake --workflow --preset noarchives
fi

if wants fuzz; then
  step fuzz
  bash fuzz/run.sh 60
fi

if wants windows; then
  step windows
  waitdeps mingw
  cmake --workflow --preset windows
  # The Windows sources with the mingw-w64 build's compile commands and its
  # C++ library (not GCC's own intrinsics, which clang has of its own).
  mingw_includes=()
  while read -r dir; do
    case "$dir" in
      *c++* | *mingw32/include) mingw_includes+=("--extra-arg=-isystem$dir") ;;
    esac
  done < <(echo | x86_64-w64-mingw32-g++-posix -E -x c++ - -v 2>&1 |
    sed -n '/#include <...> search starts here/,/End of search list/p' | sed -n 's/^ \+//p')
  for file in src/platform/platform-win32.cpp src/console/console-win32.cpp src/platform/winpath.cpp; do
    clang-tidy -p build-windows --quiet --extra-arg=--target=x86_64-w64-mingw32 \
      --extra-arg=-nostdinc++ "${mingw_includes[@]}" "$file"
  done
  # A Wine prefix of the build's own, as the wine test preset names it: its
  # Wine server serves these tests alone, and no other Wine program of the
  # machine's (another checkout's tests, a user's) can take it down under them.
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$PWD/build-windows/wine"
  if ! timeout 300 wineboot --init; then
    echo "check.sh: Wine did not start (wineboot --init failed or took 300 s): no Windows test ran" >&2
    exit 1
  fi
  ctest --preset wine
fi

if wants web; then
  step web
  waitdeps emscripten
  # axe-core for the page's accessibility checks, as its lockfile pins it.
  [ -e tests/axe/node_modules/axe-core/axe.min.js ] || npm ci --prefix tests/axe --no-audit --no-fund
  cmake --workflow --preset web
  # The same page with no function inlined, in one engine: a function that
  # reads and is missing from web/asyncify-only.json stops its scans.
  cmake --workflow --preset web-noinline
  # Each engine on its own, all at once; what each said, in turn, after.
  pagelogs=$(mktemp -d)
  pages=()
  for engine in chromium firefox webkit; do
    /usr/bin/python3 tests/webpage.py build-web/kv1sndx.html build/kv1sndx build/testkit/mksample \
      build-web/webpage.png "$engine" > "$pagelogs/$engine" 2>&1 &
    pages+=($!)
  done
  /usr/bin/python3 tests/webpage.py build-web-noinline/kv1sndx.html build/kv1sndx \
    build/testkit/mksample build-web-noinline/webpage.png chromium > "$pagelogs/noinline" 2>&1 &
  pages+=($!)
  failed=0
  for pid in "${pages[@]}"; do wait "$pid" || failed=1; done
  for engine in chromium firefox webkit noinline; do
    echo "-- $engine"
    cat "$pagelogs/$engine"
  done
  rm -rf "$pagelogs"
  [ "$failed" -eq 0 ] || exit 1
fi

if wants packages; then
  step packages
  # A .deb, which must pass Debian's own checks without a word, pedantic
  # ones included, and a .zip for Windows, which unpacks into a folder of
  # its own; both with the page. The manual page is clean too.
  cmake --workflow --preset deb
  mandoc -T lint -W all build/kv1sndx.1
  lintian_said=$(lintian --pedantic --info build/kv1sndx_*_amd64.deb 2>&1 | grep -v '^running with root' || true)
  if [ -n "$lintian_said" ]; then
    echo "$lintian_said"
    exit 1
  fi
  dpkg-deb -c build/kv1sndx_*_amd64.deb | grep ' ./usr/share/kv1sndx/kv1sndx.html$' > /dev/null
  readelf -d build/kv1sndx | grep -q BIND_NOW
  cmake --workflow --preset zip
  unzip -l build-windows/kv1sndx-*-Windows-x86_64.zip | grep -E ' kv1sndx-[0-9.]+/kv1sndx.html$' > /dev/null
  if unzip -Z1 build-windows/kv1sndx-*-Windows-x86_64.zip | grep -v -E '^kv1sndx-[0-9.]+/'; then
    echo "the zip holds files outside its folder"
    exit 1
  fi
fi
echo "== check: passed: ${steps[*]}"
