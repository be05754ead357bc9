#!/usr/bin/env bash
# fuzz/run.sh NAME SECONDS [RUNS]: builds the fuzz targets (clang, libFuzzer, ASan + UBSan) and
# fuzzes target NAME for SECONDS (and at most RUNS executions when given), starting from its seed
# corpus. New inputs collect in build/fuzz-work/NAME/corpus, crashes in build/fuzz-work/NAME/.
# The last lines say how many executions ran; a crash makes the script exit 1.
# fuzz/run.sh --list names the targets; RZ_FUZZ_BUILD=0 skips the build, RZ_FUZZ_BINARIES and
# RZ_FUZZ_WORK name other folders for the targets and the run's files (a long run on a copy).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
targets=(pack wave records script config settings instance keys build)

usage() {
  echo "usage: fuzz/run.sh NAME SECONDS [RUNS]   (NAME: ${targets[*]})"
  echo "       fuzz/run.sh --list"
}
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  --list) printf '%s\n' "${targets[@]}"; exit 0 ;;
esac
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  usage >&2
  exit 2
fi
name="$1"
seconds="$2"
runs="${3:-0}"
if [[ ! " ${targets[*]} " == *" $name "* ]]; then
  echo "fuzz/run.sh: no target '$name' (targets: ${targets[*]})" >&2
  exit 2
fi
if ! [[ "$seconds" =~ ^[0-9]+$ && "$runs" =~ ^[0-9]+$ ]]; then
  echo "fuzz/run.sh: SECONDS and RUNS must be whole numbers" >&2
  exit 2
fi

build="$root/build/fuzz"
if [ "${RZ_FUZZ_BUILD:-1}" != 0 ]; then
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz/run.sh: clang++ is missing (Debian: apt-get install clang libclang-rt-dev)" >&2
    exit 1
  fi
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DRZ_FUZZ=ON -DRZ_BUILD_TESTS=OFF >/dev/null || exit 1
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "fuzz_$name" >/dev/null || {
    echo "fuzz/run.sh: the build of fuzz_$name failed" >&2
    exit 1
  }
fi

work="${RZ_FUZZ_WORK:-$root/build/fuzz-work}/$name"
mkdir -p "$work/corpus"
work="$(cd "$work" && pwd)"
binaries="$(cd "${RZ_FUZZ_BINARIES:-$build/fuzz}" && pwd)" || exit 1
cd "$work" || exit 1
options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/"
         -dict="$here/dictionaries/$name.dict" -max_len=131072 -rss_limit_mb=2048 -timeout=20)
if [ "$runs" -gt 0 ]; then
  options+=(-runs="$runs")
fi
# The seeds and earlier regressions join the corpus the run grows (corpus/ first: it is written).
inputs=("$work/corpus" "$here/corpus/$name")
if [ -d "$here/regressions/$name" ]; then
  inputs+=("$here/regressions/$name")
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
"$binaries/fuzz_$name" "${options[@]}" "${inputs[@]}" >"$work/log.txt" 2>&1
status=$?
grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|Done [0-9]+ runs)" "$work/log.txt"
if [ $status -ne 0 ]; then
  echo "fuzz/run.sh: fuzz_$name failed (exit $status); see $work/log.txt and the crash-* files there" >&2
  grep -m1 -E "ERROR: |runtime error|deadly signal" "$work/log.txt" >&2
  exit 1
fi
