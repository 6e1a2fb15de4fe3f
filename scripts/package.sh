#!/usr/bin/env bash
# Builds the two Debian packages into build/package/: veldorn (the desktop client) and veldorn-server.
#   scripts/package.sh PUBLIC_KEY      (or VELDORN_UPDATE_PUBLIC_KEY=... scripts/package.sh)
# VELDORN_PACKAGE_PRESET=package-check builds them into build/package-check/ instead, from the test
# build's flags (-O2 -g1), as the package check does.
# PUBLIC_KEY is the release's update key, as `veldorn-server updates keygen FILE` prints it: a package
# never trusts the development key. The client talks to the server address compiled into it:
# VELDORN_API_BASE_URL=https://crm.example.ru (default http://127.0.0.1:8787, a server on the same machine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
key=${1:-${VELDORN_UPDATE_PUBLIC_KEY:-}}
if [ -z "$key" ]; then
  echo "usage: scripts/package.sh PUBLIC_KEY (the release's update key; veldorn-server updates keygen FILE prints one)" >&2
  exit 2
fi
source scripts/deps.sh
veldorn_install_deps

address=()
[ -n "${VELDORN_API_BASE_URL:-}" ] && address=(-DVELDORN_API_BASE_URL="$VELDORN_API_BASE_URL")
# The release build (preset package); the package check (scripts/test-packages.sh) picks package-check,
# which compiles with the test build's flags.
preset=${VELDORN_PACKAGE_PRESET:-package}
dir=build/$preset
cmake --preset "$preset" -DVELDORN_UPDATE_PUBLIC_KEY="$key" "${address[@]}" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$root/$dir"/*.deb
