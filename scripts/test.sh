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
sanitizers=1
[ "${VELDORN_SKIP_SANITIZERS:-0}" = 1 ] && sanitizers=0
asan_build_pid=
cleanup() {
  [ -n "$asan_build_pid" ] && kill -- "-$asan_build_pid" 2>/dev/null
  scripts/test-postgres.sh stop "$pgdir"; rm -rf "$pgdir"
}
trap cleanup EXIT
export VELDORN_TEST_PG_URL=$(scripts/test-postgres.sh start "$pgdir")
export QT_QPA_PLATFORM=offscreen

cmake --preset default
[ "$sanitizers" = 1 ] && cmake --preset asan
cmake --build --preset default -j "$jobs"

# The sanitizer build runs beside the default tests and the package check at the lowest priority: it takes
# only the CPU they leave idle (much of their time is spent waiting on sockets, timers and the database),
# so their timing is what it would be alone. Its output is shown if it fails.
if [ "$sanitizers" = 1 ]; then
  set -m
  nice -n 19 cmake --build --preset asan -j "$jobs" > build/asan-build.log 2>&1 &
  asan_build_pid=$!
  set +m
fi
ctest --preset default -j "$jobs" --timeout 900

if [ "${VELDORN_SKIP_PACKAGES:-0}" != 1 ]; then
  scripts/test-packages.sh
fi

if [ "$sanitizers" = 1 ]; then
  if ! wait "$asan_build_pid"; then
    asan_build_pid=
    tail -n 200 build/asan-build.log
    echo "The sanitizer build failed (whole output: build/asan-build.log)." >&2
    exit 1
  fi
  asan_build_pid=
  # Whatever the low-priority build left undone is finished at full speed (normally nothing).
  cmake --build --preset asan -j "$jobs"
  ctest --preset asan -j "$jobs" --timeout 1800 -LE gui
fi
echo "All tests passed."
