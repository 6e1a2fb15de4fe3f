#!/usr/bin/env bash
# Installs what is missing, builds, starts veldorn-server on its embedded SQLite
# (or reuses one already answering on 127.0.0.1:8787) and opens the desktop window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/deps.sh
veldorn_install_deps

cmake --preset run >/dev/null
cmake --build --preset run -j "$(nproc)" --target veldorn veldorn-server

bin=build/run
server_pid=""
if ! curl -fsS -o /dev/null http://127.0.0.1:8787/healthz 2>/dev/null; then
  "$bin/server/veldorn-server" serve --data-dir "${VELDORN_DATA_DIR:-$root/.data}" &
  server_pid=$!
  for _ in $(seq 1 50); do
    curl -fsS -o /dev/null http://127.0.0.1:8787/healthz 2>/dev/null && break
    sleep 0.1
  done
fi
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null' EXIT
"$bin/host/veldorn"
