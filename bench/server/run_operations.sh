#!/usr/bin/env bash
# One edited order saved as a record operation and as the whole-document PUT, same run, SQLite; then
# sixteen desks saving at once on both roads, catch-up, and a year of operations with its history.
#   bench/server/run_operations.sh [BUILD_DIR] [ORDERS] [ROUNDS] [SECONDS] [YEAR_OPERATIONS]
# VELDORN_BENCH_SERVER=PATH runs another veldorn-server (one built before record operations: the
# whole-document saves alone, for the figures of that road).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
orders=${2:-100000}
rounds=${3:-7}
seconds=${4:-15}
year=${5:-73000}
cmake --build "$build" --target veldorn-server veldorn-server-operation-save \
  veldorn-server-operation-figures >/dev/null
work=$(mktemp -d /tmp/veldorn-ops-bench-XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  if [ -z "${VELDORN_BENCH_KEEP:-}" ]; then rm -rf "$work"; else echo "kept $work"; fi
}
trap cleanup EXIT
port=$((20000 + RANDOM % 20000))
server_bin=${VELDORN_BENCH_SERVER:-$build/server/veldorn-server}
"$server_bin" serve --data-dir "$work/data" --database "$work/ops.db" \
  --listen "127.0.0.1:$port" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do curl -s "http://127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.1; done
"$build/bench/server/veldorn-server-operation-save" "http://127.0.0.1:$port" "$work/ops.db" "$orders" "$rounds" ${VELDORN_BENCH_SERVER:+put-only}
if [ -z "${VELDORN_BENCH_SERVER:-}" ]; then
  "$build/bench/server/veldorn-server-operation-figures" "http://127.0.0.1:$port" "$work/ops.db" "$orders" \
    "$seconds" "$year"
fi
