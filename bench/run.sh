#!/usr/bin/env bash
# Every benchmark in one go: sets up, builds a Release tree in build/release, then runs the
# headless benchmarks (with the ratios to the floor), the instruction counts and the desktop scenes
# under a private Xvfb. Figures go to standard output; bench/README.md keeps the last ones.
set -uo pipefail

usage() {
  cat <<'EOF'
Usage: bench/run.sh [--quick] [--help]

Builds build/release (Release) and runs razezade-bench, bench/instructions.sh and
razezade-bench-desktop (title, still and play scenes, 10 s each, under a private Xvfb),
and razezade-bench-start (the start-up of a headless run, --version and --help).
  --quick  shorter runs: benchmarks for 0.1 s each, desktop scenes for 3 s
EOF
}

quick=0
for option in "$@"; do
  case "$option" in
    --help|-h) usage; exit 0 ;;
    --quick) quick=1 ;;
    *) echo "run.sh: unknown option '$option'" >&2; usage >&2; exit 2 ;;
  esac
done

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../tools/setup/setup.sh"
rz_install_packages "${RZ_PACKAGES[@]}" "${RZ_TEST_LIBRARIES[@]}" valgrind || exit 1
build="$RZ_ROOT/build/release"
# ./play configures this tree without the tests, and the benchmarks come with them.
cmake -S "$RZ_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRZ_BUILD_TESTS=ON >/dev/null || exit 1
cmake --build "$build" -j "$(rz_jobs)" --target razezade razezade-bench razezade-bench-desktop \
  razezade-bench-start || exit 1

status=0
seconds=10
bench_options=()
if [ "$quick" -eq 1 ]; then
  seconds=3
  bench_options=(--benchmark_min_time=0.1)
fi

echo "== razezade-bench (headless, Google Benchmark) =="
"$build/bench/razezade-bench" "${bench_options[@]}" || status=1

echo
echo "== instructions per frame (callgrind) =="
"$here/instructions.sh" --build "$build" || status=1

echo
echo "== start-up (headless run, --version, --help) =="
"$build/bench/razezade-bench-start" || status=1

echo
echo "== desktop under Xvfb =="
display_number=""
for candidate in $(seq 121 160); do
  if [ ! -e "/tmp/.X${candidate}-lock" ] && [ ! -e "/tmp/.X11-unix/X${candidate}" ]; then
    display_number="$candidate"
    break
  fi
done
if [ -z "$display_number" ]; then
  echo "run.sh: no free X display number for Xvfb" >&2
  exit 1
fi
Xvfb ":$display_number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null' EXIT
for _ in $(seq 1 50); do
  [ -e "/tmp/.X11-unix/X$display_number" ] && break
  sleep 0.1
done
for scene in title still play; do
  DISPLAY=":$display_number" "$build/bench/razezade-bench-desktop" --scene "$scene" --seconds "$seconds" || status=1
done
exit $status
