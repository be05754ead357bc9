# Shared set-up for ./play and ./test: installs missing Debian packages and builds.
# Sourced, not run.

RZ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# ./play: what building and playing the game needs, and nothing more.
RZ_PACKAGES=(cmake g++ make pkg-config libpng-dev zlib1g-dev libsdl2-dev)
# ./test and bench/run.sh: the test and benchmark libraries, an X server to run windows on, and
# libspeechd for the desktop's speech tests (the game loads it only for --speak).
RZ_TEST_LIBRARIES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-utils xauth libspeechd2)
# ./test only: clang with libFuzzer and its sanitizer runtimes, for the fuzz targets (fuzz/).
RZ_FUZZ_PACKAGES=(clang libclang-rt-dev)
# What ./test needs besides: the installed game's and the Debian package's checks.
# strace kills a pack build at each of its calls (tests/e2e/interrupted_test.cpp).
RZ_TEST_PACKAGES=(dpkg-dev file lintian desktop-file-utils appstream man-db strace)

rz_jobs() {
  nproc 2>/dev/null || echo 2
}

# Installs what is missing: apt-get update once, then install, as root or through sudo. With
# --lean first, without the packages' recommended ones.
rz_install_packages() {
  local lean=()
  if [ "${1:-}" = "--lean" ]; then
    lean=(--no-install-recommends)
    shift
  fi
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local run=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      run=(sudo)
    elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
      run=(sudo)
    else
      echo "error: these packages are missing and I can neither run as root nor use sudo:" >&2
      echo "  ${missing[*]}" >&2
      echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
      return 1
    fi
  fi
  "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
  "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${lean[@]}" "${missing[@]}" || return 1
}

# rz_build DIR [cmake options...]: configures and builds everything into DIR.
rz_build() {
  local dir="$1"
  shift
  cmake -S "$RZ_ROOT" -B "$dir" "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$(rz_jobs)" || return 1
}

# The browser tests' npm packages, pinned by their lockfile.
RZ_WEB_TESTS="$RZ_ROOT/tests/platform/web"

# rz_web_packages [test]: what the web build needs; with "test", what its browser tests need too
# (the three engines they run in: Chromium, Firefox ESR with a sound server to run its audio, and
# WebKitGTK's WebDriver with an X server for it; npm for their packages). Serving the site takes
# Node.js alone.
rz_web_packages() {
  local packages=(emscripten)
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  if [ "${1:-}" = "test" ]; then
    packages+=(chromium firefox-esr pulseaudio webkit2gtk-driver xvfb)
    command -v npm >/dev/null 2>&1 || packages+=(npm)
  fi
  echo "${packages[@]}"
}

# Installs the tests' npm packages from the lockfile, unless that lockfile's are in place already.
rz_install_web_test_packages() {
  local stamp="$RZ_WEB_TESTS/node_modules/.razezade-lock"
  if cmp -s "$RZ_WEB_TESTS/package-lock.json" "$stamp"; then
    return 0
  fi
  echo "Installing the browser tests' npm packages (npm ci in tests/platform/web)"
  (cd "$RZ_WEB_TESTS" && npm ci --no-audit --no-fund --loglevel=error) || return 1
  cp "$RZ_WEB_TESTS/package-lock.json" "$stamp"
}

# Emscripten's tools find their Node.js modules (acorn and the like) through NODE_PATH.
rz_web_env() {
  case ":${NODE_PATH:-}:" in
    *:/usr/share/nodejs:*) ;;
    *) export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs" ;;
  esac
}

# rz_build_web DIR HOST_BIN [cmake options...]: the site into DIR/site, with the pack and the
# icon tool from the host build's HOST_BIN.
rz_build_web() {
  local dir="$1"
  local host_bin="$2"
  shift 2
  rz_web_env
  if ! command -v emcmake >/dev/null 2>&1; then
    echo "error: emcmake is missing: install Debian's emscripten package" >&2
    return 1
  fi
  emcmake cmake -S "$RZ_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DRZ_HOST_BIN="$host_bin" "$@" \
    >/dev/null || return 1
  cmake --build "$dir" -j "$(rz_jobs)" || return 1
}
