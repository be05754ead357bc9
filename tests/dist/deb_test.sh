#!/usr/bin/env bash
# The Debian package, made with the one command the README gives (cpack -G DEB in the build tree):
# its name and control fields, its files, lintian with no errors, the desktop entry and the
# AppStream metadata valid, and the game extracted from it playing the pack exactly.
# Usage: deb_test.sh WORK_DIR VERSION GOLDEN_DIR CONTACT
set -uo pipefail
work="$1"
version="$2"
golden="$3"
contact="$4"
app_id=org.razezade.razezade
source "$(dirname "$0")/need_tools.sh"
need_tools cpack dpkg dpkg-deb dpkg-shlibdeps file lintian desktop-file-validate appstreamcli
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

build="$work/build"
rm -f "$build"/razezade_*.deb
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb="$build/razezade_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$build" >&2; echo "FAIL: cpack made no $deb" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = razezade ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)', not games"
[ "$(field Maintainer)" = "$contact" ] || fail "Maintainer is '$(field Maintainer)', not the one contact '$contact'"
# Dependencies come from the libraries the programs really link.
for library in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 zlib1g; do
  field Depends | grep -q "\b$library\b" || fail "Depends ('$(field Depends)') lacks $library"
done
[ "$(field Description | wc -l)" -ge 3 ] || fail "the description has no body: $(field Description)"

# The installed layout under /usr, the programs in /usr/games.
expected="$(sed 's|^bin/|games/|; s|^|./usr/|' "$(dirname "$0")/installed_files.txt" | LC_ALL=C sort)"
actual="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)"
if [ "$actual" != "$expected" ]; then
  fail "dpkg-deb -c differs from the layout:"
  diff <(echo "$expected") <(echo "$actual") >&2
fi

# lintian, pedantic and with its informational tags: not one tag, of any level.
lintian --pedantic --display-info --fail-on error,warning,info,pedantic --tag-display-limit 0 \
  "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
cat "$work/lintian.log"
[ $lintian_status -eq 0 ] || fail "lintian found tags (exit $lintian_status): $work/lintian.log"

extracted="$work/extracted"
rm -rf "$extracted"
dpkg -x "$deb" "$extracted" || fail "dpkg -x"
out="$(desktop-file-validate "$extracted/usr/share/applications/$app_id.desktop" 2>&1)" ||
  fail "desktop-file-validate failed"
[ -z "$out" ] || fail "desktop-file-validate: $out"
appstreamcli validate --no-net "$extracted/usr/share/metainfo/$app_id.metainfo.xml" >&2 ||
  fail "appstreamcli validate --no-net failed"

# The extracted game, headless, rooted at its own share/razezade so that it reads the packaged
# pack: the short session's trace, exactly.
"$extracted/usr/games/razezade" --headless --root "$extracted/usr/share/razezade" \
  --script "$golden/short_session.script" --trace "$work/deb.trace" || fail "the extracted game's headless run failed"
cmp -s "$work/deb.trace" "$golden/short_session.trace" ||
  fail "the extracted game's trace differs from the golden one ($work/deb.trace)"

[ $status -eq 0 ] && echo "$deb passes"
exit $status
