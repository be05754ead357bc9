#!/usr/bin/env bash
# The installed game as a player finds it: the files in their places (installed_files.txt),
# every program's version, manual pages that render and name every option --help lists, a
# desktop entry and AppStream metadata that validate, icons at their sizes, and the installed game
# playing the pack exactly.
# Usage: layout_test.sh WORK_DIR VERSION GOLDEN_DIR CONTACT
set -uo pipefail
work="$1"
version="$2"
golden="$3"
contact="$4"
prefix="$work/prefix"
app_id=org.razezade.razezade
source "$(dirname "$0")/need_tools.sh"
need_tools man col desktop-file-validate appstreamcli
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

expected="$(sed 's|^|./|' "$(dirname "$0")/installed_files.txt" | LC_ALL=C sort)"
actual="$(cd "$prefix" && find . -type f -o -type l | LC_ALL=C sort)"
if [ "$actual" != "$expected" ]; then
  fail "the installed files differ from the layout:"
  diff <(echo "$expected") <(echo "$actual") >&2
fi

for size in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  file -b "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is not $size x $size: $(file -b "$icon")"
done

for program in razezade razezade-pack razezade-levels; do
  shown="$("$prefix/bin/$program" --version | head -n 1)"
  [ "$shown" = "$program $version" ] || fail "$program --version says '$shown', not '$program $version'"
done
# The game's --version is what a bug report starts with: how it was built, and where its module and
# its pack are.
details="$("$prefix/bin/razezade" --version)"
grep -qx "build: Release build, GNU [0-9.]*, $(uname -m), hardened" <<<"$details" ||
  fail "razezade --version does not say how it was built: $details"
grep -qxF "desktop module: $prefix/lib/razezade/modules/razezade-desktop.so" <<<"$details" ||
  fail "razezade --version does not name the installed module: $details"
grep -qxF "pack for the window: $prefix/share/razezade/Graph/ (vornsel.idx and vornsel.dat are there)" <<<"$details" ||
  fail "razezade --version does not name the installed pack: $details"

# A bug report goes to one contact, named the same way in the README, every manual page and the
# copyright file.
grep -qF "Write to $contact" "$prefix/share/doc/razezade/README.md" ||
  fail "the README's bug reports do not go to $contact"
grep -qxF "Upstream-Contact: $contact" "$prefix/share/doc/razezade/copyright" ||
  fail "the copyright file names another contact than $contact"
for page in "$prefix"/share/man/man*/*.gz; do
  LC_ALL=C MANWIDTH=200 man -l "$page" 2>/dev/null | col -b | sed -n '/^BUGS/,/^[A-Z]/p' |
    grep -qF "Report a bug to $contact" || fail "$page has no BUGS section naming $contact"
done

# Built as a distribution builds: hardening-check finds every protection in every program. Its
# control-flow check is left out: Debian 12's C start files (crt1.o, crti.o, crtn.o) carry no
# IBT/SHSTK note, so no program linked on it can be marked, whatever it is compiled with.
need_tools hardening-check readelf
for elf in "$prefix"/bin/razezade "$prefix"/bin/razezade-pack "$prefix"/bin/razezade-levels \
           "$prefix"/lib/razezade/modules/razezade-desktop.so; do
  hardening-check --nocfprotection --quiet "$elf" >&2 || fail "hardening-check finds $elf unprotected"
  ! readelf -S "$elf" | grep -qF .comment || fail "$elf keeps its .comment section"
done

# Each page renders without a warning; its text must name every option and command the program's
# help texts list.
rendered() {
  LC_ALL=C MANWIDTH=100 man --warnings -l "$1" 2>"$work/man.err" | col -b
  if [ -s "$work/man.err" ]; then
    fail "$1 renders with warnings:"
    cat "$work/man.err" >&2
  fi
}
check_page() {
  local page="$1" help="$2"
  local text
  text="$(rendered "$page")"
  [ -n "$text" ] || fail "$page renders empty"
  local option
  for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qF -- "$option" <<<"$text" || fail "$page does not describe $option"
  done
}
game="$prefix/bin/razezade"
game_help="$("$game" --help; "$game" --help-all 2>/dev/null; "$game" --headless --help)"
check_page "$prefix/share/man/man6/razezade.6.gz" "$game_help"
pack_help="$("$prefix/bin/razezade-pack" --help)"
for command in build list extract verify; do
  pack_help+="$("$prefix/bin/razezade-pack" "$command" --help)"
  grep -q "^ *$command " <(rendered "$prefix/share/man/man1/razezade-pack.1.gz") ||
    fail "razezade-pack.1 does not describe $command"
done
check_page "$prefix/share/man/man1/razezade-pack.1.gz" "$pack_help"
levels_help="$("$prefix/bin/razezade-levels" --help)"
for command in solve verify show build generate; do
  levels_help+="$("$prefix/bin/razezade-levels" "$command" --help)"
  grep -q "^ *$command" <(rendered "$prefix/share/man/man1/razezade-levels.1.gz") ||
    fail "razezade-levels.1 does not describe $command"
done
check_page "$prefix/share/man/man1/razezade-levels.1.gz" "$levels_help"

# Validators: no errors and no warnings.
out="$(desktop-file-validate "$prefix/share/applications/$app_id.desktop" 2>&1)" ||
  fail "desktop-file-validate failed"
[ -z "$out" ] || fail "desktop-file-validate: $out"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >&2 ||
  fail "appstreamcli validate --no-net failed"

# The installed game plays the installed pack exactly: the short session's trace, from a root of
# its own that holds a copy of the pack.
root="$work/layout-root"
rm -rf "$root"
mkdir -p "$root/Graph"
cp "$prefix/share/razezade/Graph/"vornsel.* "$root/Graph/"
"$game" --headless --root "$root" --script "$golden/short_session.script" --trace "$work/layout.trace" ||
  fail "the installed game's headless run failed"
cmp -s "$work/layout.trace" "$golden/short_session.trace" ||
  fail "the installed game's trace differs from the golden one ($work/layout.trace)"

[ $status -eq 0 ] && echo "the installed layout is complete"
exit $status
