#!/usr/bin/env bash
# fuzz/soak.sh [FRAMES [SEED]]: plays FRAMES (default 1,000,000) frames of random input headless on
# the sanitizer build and checks that memory stays flat: the resident size in the last half of the
# run may not grow more than 16 MiB past what it was a tenth of the way in. The input presses every
# key but A (A on the title screen quits), so the run goes through the title, the level list and
# play, solves and loses levels and saves records. RZ_SOAK_BUILD=0 uses build/asan as it is.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
case "${1:-}" in
  -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
frames="${1:-1000000}"
seed="${2:-1}"
if ! [[ "$frames" =~ ^[0-9]+$ && "$seed" =~ ^[0-9]+$ ]] || [ "$frames" -lt 100 ]; then
  echo "usage: fuzz/soak.sh [FRAMES [SEED]]   (FRAMES >= 100)" >&2
  exit 2
fi
build="$root/build/asan"
if [ "${RZ_SOAK_BUILD:-1}" != 0 ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DRZ_SANITIZE=ON >/dev/null &&
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target razezade >/dev/null || {
    echo "fuzz/soak.sh: the sanitizer build failed" >&2
    exit 1
  }
fi
game="$build/bin/razezade"
work="$(mktemp -d "${TMPDIR:-/tmp}/razezade-soak-XXXXXX")" || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/Graph"
cp "$build/bin/Graph/vornsel.idx" "$build/bin/Graph/vornsel.dat" "$work/root/Graph/" || exit 1

# Random presses: a key goes down, and up again one to four frames later.
awk -v frames="$frames" -v seed="$seed" 'BEGIN {
  srand(seed)
  split("up down left right b start up down left right", keys, " ")
  frame = 1
  while (frame < frames - 5) {
    key = keys[int(rand() * 10) + 1]
    hold = int(rand() * 4) + 1
    printf "%d down %s\n%d up %s\n", frame, key, frame + hold, key
    frame += hold + int(rand() * 6) + 1
  }
}' >"$work/soak.script"

# A small quarantine: freed blocks wait there by design, and the default 256 MiB would read as growth.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:quarantine_size_mb=8}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
started=$(date +%s)
# The trace is read as it comes (a million lines would fill the disk): what each frame showed,
# and the last line.
"$game" --headless --root "$work/root" --script "$work/soak.script" --frames "$frames" --trace - \
  2>"$work/err" > >(awk '/"screen": 2/ { play++ } /"state": [1-4]/ { solved++ } /"state": 5/ { lost++ }
                        { last = $0 } END { print play + 0, solved + 0, lost + 0; print last }' >"$work/summary") &
pid=$!
: >"$work/rss"
while kill -0 "$pid" 2>/dev/null; do
  awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null >>"$work/rss"
  sleep 1
done
wait "$pid"
status=$?
seconds=$(( $(date +%s) - started ))
sleep 1  # the reader of the trace finishes
end="$(tail -n 1 "$work/summary" 2>/dev/null)"
read -r playFrames solvedFrames lostFrames < <(head -n 1 "$work/summary")
if [ $status -ne 0 ] || [[ "$end" != *'"frames"'*"$frames"* ]]; then
  echo "fuzz/soak.sh: the run failed (exit $status, last trace line: $end)" >&2
  tail -n 20 "$work/err" >&2
  exit 1
fi
grep -q '^[0-9]' "$work/rss" || { echo "fuzz/soak.sh: no memory samples" >&2; exit 1; }
read -r early late peak < <(awk '{ rss[NR] = $1 } END {
  early = rss[int(NR / 10) + 1]; late = 0
  for (i = int(NR / 2) + 1; i <= NR; ++i) if (rss[i] > late) late = rss[i]
  peak = 0; for (i = 1; i <= NR; ++i) if (rss[i] > peak) peak = rss[i]
  print early, late, peak }' "$work/rss")
growth=$(( late - early ))
echo "soak: $frames frames in ${seconds} s on the sanitizer build; resident $((early / 1024)) MiB a tenth in," \
  "at most $((late / 1024)) MiB in the second half (growth ${growth} KiB), peak $((peak / 1024)) MiB;" \
  "frames on the play screen: $playFrames, showing a solved level: $solvedFrames, a lost one: $lostFrames"
if [ "$growth" -gt $((16 * 1024)) ]; then
  echo "fuzz/soak.sh: memory grew by ${growth} KiB" >&2
  exit 1
fi
