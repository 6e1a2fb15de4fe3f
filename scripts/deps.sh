#!/usr/bin/env bash
# The one list of Debian 12 packages the project needs; both README commands source this.
# Installs only what is missing (as root directly, elsewhere through sudo).
set -euo pipefail

VELDORN_PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git curl
  # client: Qt 6.4 Quick/Network/Test, QCoro
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qtquick-dialogs
  qml6-module-qt5compat-graphicaleffects qml6-module-qttest qml6-module-qtquick-shapes
  qcoro-qt6-dev fonts-roboto fonts-material-design-icons-iconfont
  # shared: JSON, crypto
  libboost-json1.81-dev libssl-dev libsodium-dev
  # server: HTTP, databases
  libcpp-httplib-dev libsqlite3-dev libpq-dev zlib1g-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libsimdjson-dev hyperfine time openssl
  xvfb xauth postgresql nodejs chromium
  # server benchmark ceiling (bench/server/run.sh)
  nginx-light wrk
)

veldorn_missing_packages() {
  local missing=()
  for p in "${VELDORN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  printf '%s\n' "${missing[@]}"
}

veldorn_install_deps() {
  mapfile -t missing < <(veldorn_missing_packages)
  [ "${#missing[@]}" -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  veldorn_install_deps
fi
