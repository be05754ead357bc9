#!/usr/bin/env bash
# Builds RazezAde as a player or a packager would (a release build with the tests off, warnings as
# errors) and installs it into a fresh prefix, which is then made read-only. Such a build must
# never look GoogleTest or Google Benchmark up: a machine without them builds it all the same.
# Usage: install_tree.sh SOURCE_DIR WORK_DIR   (leaves WORK_DIR/build, WORK_DIR/prefix)
set -euo pipefail
source_dir="$1"
work="$2"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ -e "$work" ]; then
  chmod -R u+w "$work"
  rm -rf "$work"
fi
mkdir -p "$work"

cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DRZ_BUILD_TESTS=OFF \
  -DRZ_WERROR=ON >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
# A lookup of either library leaves its variables in the cache, found or not.
if grep -E '^(GTest|GTEST|GMock|GMOCK|benchmark)[A-Za-z_]*:' "$work/build/CMakeCache.txt"; then
  fail "a build with RZ_BUILD_TESTS=OFF looked up GoogleTest or Google Benchmark (CMakeCache.txt above)"
fi

cmake --build "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1 || { tail -n 60 "$work/build.log"; fail "build"; }
if grep -i 'warning' "$work/build.log"; then
  fail "the release build is not warning-free"
fi
cmake --install "$work/build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "install"; }

chmod -R a-w "$work/prefix"
# Root may write anyway: what is there now is kept, so that a test can tell if anything changed.
(cd "$work/prefix" && find . -printf '%p %y %s %T@\n' | sort) >"$work/prefix.list"
echo "installed into $work/prefix"
