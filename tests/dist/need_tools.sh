# Sourced by the installed-game tests: `need_tools TOOL...` before a test uses them. A tool the
# machine lacks skips the test with its name (exit 77, which CTest counts as skipped); ./test
# installs every one and sets RZ_REQUIRE_TOOLS, under which a missing tool is a failure instead.
need_tools() {
  local missing=()
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ -n "${RZ_REQUIRE_TOOLS:-}" ]; then
    echo "FAIL: not installed: ${missing[*]} (tools/setup/setup.sh lists their packages)" >&2
    exit 1
  fi
  echo "SKIPPED: not installed: ${missing[*]}; ./test installs them and runs this test" >&2
  exit 77
}
