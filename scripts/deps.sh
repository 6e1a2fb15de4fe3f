#!/usr/bin/env bash
# The Debian 12 packages the project needs, in two lists; the README's commands source this.
# Installs only what is missing (as root directly, elsewhere through sudo).
set -euo pipefail

# What building and running the product needs (scripts/run.sh, scripts/package.sh).
VELDORN_PACKAGES=(
  # toolchain (build-essential brings dpkg-dev, whose dpkg-shlibdeps finds the packages' dependencies)
  build-essential cmake ninja-build pkg-config git curl
  # faster builds, used when present: the linker and the compiler cache (CMakeLists.txt)
  mold ccache
  # client: Qt 6.4 Quick/Network, QCoro
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qtquick-dialogs
  qml6-module-qt5compat-graphicaleffects qml6-module-qtquick-shapes
  qcoro-qt6-dev fonts-roboto fonts-material-design-icons-iconfont
  # shared: JSON, crypto
  libboost-json1.81-dev libssl-dev libsodium-dev
  # server: HTTP, databases
  libcpp-httplib-dev libsqlite3-dev libpq-dev zlib1g-dev
)

# What the tests and benchmarks add (scripts/test.sh).
VELDORN_TEST_PACKAGES=(
  qml6-module-qttest libgtest-dev libgmock-dev libbenchmark-dev libsimdjson-dev hyperfine time openssl
  xvfb xauth postgresql nodejs chromium
  # the packages' checks: menu entry, AppStream data, service unit
  desktop-file-utils appstream systemd
  # server benchmark ceiling (bench/server/run.sh)
  nginx-light wrk
)

# The packages of the lists named ("product", "test") that are not installed yet.
veldorn_missing_packages() {
  local wanted=("${VELDORN_PACKAGES[@]}") missing=()
  [ "${1:-product}" = test ] && wanted+=("${VELDORN_TEST_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ "${#missing[@]}" -eq 0 ] || printf '%s\n' "${missing[@]}"
}

# veldorn_install_deps [test]: installs what is missing of the product's list, and of the tests' too
# when asked.
veldorn_install_deps() {
  mapfile -t missing < <(veldorn_missing_packages "${1:-product}")
  [ "${#missing[@]}" -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  veldorn_install_deps "$@"
fi
