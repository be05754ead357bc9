#!/usr/bin/env bash
# Instructions per frame for each screen, counted by callgrind on `razezade --headless`: each
# screen runs twice, for SHORT and for LONG frames, and the difference over LONG - SHORT frames
# leaves out the start-up, the loading and the end. Counts do not depend on how busy the machine is.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: bench/instructions.sh [--build DIR] [--short N] [--long N] [--help]

Counts the instructions of one frame of each screen (title, level select, level select with the
list moving, play at rest, play with the selector moving and flipping, help) with valgrind's callgrind, by the difference of a run of
LONG frames and one of SHORT frames of `razezade --headless`, and prints each scene's goal (title
and help 5,000, level select 30,000, play moving 20,000) with the count's ratio to it.
  --build DIR  the build tree whose bin/razezade and bin/Graph to use (default build/release)
  --short N    the shorter run, in frames (default 100)
  --long N     the longer run, in frames (default 400)
EOF
}

here="$(cd "$(dirname "$0")" && pwd)"
build="$here/../build/release"
short=100
long=400
while [ $# -gt 0 ]; do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --build) build="${2:?--build wants a directory}"; shift 2 ;;
    --short) short="${2:?--short wants a number}"; shift 2 ;;
    --long) long="${2:?--long wants a number}"; shift 2 ;;
    *) echo "instructions.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
case "$short$long" in *[!0-9]*|'') echo "instructions.sh: --short and --long want whole numbers" >&2; exit 2 ;; esac
if [ "$short" -lt 10 ] || [ "$long" -le "$short" ]; then
  echo "instructions.sh: wants 10 <= SHORT < LONG (got $short and $long)" >&2
  exit 2
fi

game="$build/bin/razezade"
if [ ! -x "$game" ] || [ ! -f "$build/bin/Graph/vornsel.idx" ]; then
  echo "instructions.sh: no game or pack in $build/bin (build it first: cmake --build $build)" >&2
  exit 1
fi
if ! command -v valgrind >/dev/null 2>&1; then
  source "$here/../tools/setup/setup.sh"
  rz_install_packages valgrind || exit 1
fi

work="$(mktemp -d /tmp/rz-instructions-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Each scene is a script that reaches its screen within the first few frames and stays there.
scene_script() {
  case "$1" in
    title) : ;;
    level_select) printf '1 down b\n2 up b\n' ;;
    level_select_moving)
      # Down the list ten levels and up again, a step every fourth frame: one lap every 80 frames.
      printf '1 down b\n2 up b\n'
      local lap step key
      for ((lap = 4; lap < long + 80; lap += 80)); do
        for ((step = 0; step < 20; step += 1)); do
          key=down
          [ "$step" -ge 10 ] && key=up
          printf '%d down %s\n%d up %s\n' "$((lap + 4 * step))" "$key" "$((lap + 4 * step + 1))" "$key"
        done
      done
      ;;
    play_at_rest) printf '1 down b\n2 up b\n4 down b\n5 up b\n' ;;
    play_moving)
      # Right across the board, a flip, left back, a flip: one lap every 64 frames.
      printf '1 down b\n2 up b\n4 down b\n5 up b\n'
      local lap
      for ((lap = 8; lap < long + 64; lap += 64)); do
        printf '%d down right\n%d up right\n%d down start\n%d up start\n' \
          "$lap" "$((lap + 28))" "$((lap + 28))" "$((lap + 30))"
        printf '%d down left\n%d up left\n%d down start\n%d up start\n' \
          "$((lap + 30))" "$((lap + 58))" "$((lap + 58))" "$((lap + 60))"
      done
      ;;
    help) printf '1 down b\n2 up b\n4 down b\n5 up b\n7 down a\n8 up a\n' ;;
  esac
}

# Instructions of the whole run (callgrind's "Collected" total).
count_run() {
  local script="$1" frames="$2" root="$3"
  local out="$work/callgrind.out"
  valgrind --tool=callgrind --callgrind-out-file="$out" "$game" --headless --root "$root" \
    --script "$script" --frames "$frames" >/dev/null 2>"$work/valgrind.log" || {
    echo "instructions.sh: the run failed; valgrind says:" >&2
    cat "$work/valgrind.log" >&2
    exit 1
  }
  sed -n 's/^summary: *//p' "$out"
}

# Each scene's goal in instructions a frame (none for play at rest).
scene_goal() {
  case "$1" in
    title|help) echo 5000 ;;
    level_select) echo 30000 ;;
    play_moving) echo 20000 ;;
    *) echo "" ;;
  esac
}

printf '%-14s %18s %8s %8s\n' "scene" "instructions/frame" "goal" "x goal"
for scene in title level_select level_select_moving play_at_rest play_moving help; do
  root="$work/root-$scene"
  mkdir -p "$root/Graph"
  cp "$build/bin/Graph/vornsel.idx" "$build/bin/Graph/vornsel.dat" "$root/Graph/"
  scene_script "$scene" > "$work/$scene.script"
  a="$(count_run "$work/$scene.script" "$short" "$root")"
  rm -f "$root/Graph/KQhighscore.dat"
  b="$(count_run "$work/$scene.script" "$long" "$root")"
  per_frame=$(( (b - a) / (long - short) ))
  goal="$(scene_goal "$scene")"
  if [ -n "$goal" ]; then
    printf '%-14s %18d %8d %8s\n' "$scene" "$per_frame" "$goal" \
      "$(awk -v n="$per_frame" -v g="$goal" 'BEGIN { printf "%.2f", n / g }')"
  else
    printf '%-14s %18d\n' "$scene" "$per_frame"
  fi
done
