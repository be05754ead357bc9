# Shared set-up for ./play and ./test: installs missing Debian packages and builds.
# Sourced, not run.

RZ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
RZ_PACKAGES=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
             zlib1g-dev libsdl2-dev xvfb xdotool x11-utils xauth)

rz_jobs() {
  nproc 2>/dev/null || echo 2
}

# Installs what is missing: apt-get update once, then install, as root or through sudo.
rz_install_packages() {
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
  "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" || return 1
}

# rz_build DIR [cmake options...]: configures and builds everything into DIR.
rz_build() {
  local dir="$1"
  shift
  cmake -S "$RZ_ROOT" -B "$dir" "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$(rz_jobs)" || return 1
}
