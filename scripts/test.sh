#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the full suite (client, server on SQLite and PostgreSQL, GUI tests offscreen), the two Debian
# packages built, installed here, checked and removed (scripts/test-packages.sh),
# then the non-GUI tests again under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/deps.sh
veldorn_install_deps test
source scripts/compiler-cache.sh

jobs=$(nproc)
pgdir=$(mktemp -d /tmp/veldorn-pg-XXXXXX)
cleanup() { scripts/test-postgres.sh stop "$pgdir"; rm -rf "$pgdir"; }
trap cleanup EXIT
export VELDORN_TEST_PG_URL=$(scripts/test-postgres.sh start "$pgdir")
export QT_QPA_PLATFORM=offscreen

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs" --timeout 900

if [ "${VELDORN_SKIP_PACKAGES:-0}" != 1 ]; then
  scripts/test-packages.sh
fi

if [ "${VELDORN_SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake --preset asan
  cmake --build --preset asan -j "$jobs"
  ctest --preset asan -j "$jobs" --timeout 1800 -LE gui
fi
echo "All tests passed."
