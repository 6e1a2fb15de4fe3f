#!/usr/bin/env bash
# One large document through the server (100,000 orders by default, about 82 MB):
#  - a save's check (the client's streaming reader over the body) against Node's JSON.parse plus the
#    same checks on the same file; rounds alternate which goes first, each side warmed in its own
#    process (our first check and Node's first run are not timed), medians over every round;
#  - the server's peak memory (VmHWM) over one save of the document into a fresh server, against
#    the body's size;
#  - the load answer in gzip at each zlib level (bytes, time to compress), and the bytes a load
#    puts on the wire plain and in gzip, with the first and a later gzip load timed (the first one
#    compresses the version, later ones reuse it).
#   bench/server/run_large.sh [BUILD_DIR] [ORDERS] [ROUNDS]   (VELDORN_BENCH_GZIP_LEVELS="1 6" to try fewer levels)
# Needs node, curl and /proc.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
orders=${2:-100000}
rounds=${3:-5}
cmake --build "$build" --target veldorn-server veldorn-server-large veldorn-bench-generate >/dev/null
server_bin=$build/server/veldorn-server
large=$build/bench/server/veldorn-server-large
node_ref=$root/bench/domain/node_reference.js
work=$(mktemp -d /tmp/veldorn-large-bench-XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

answer=$work/answer.json
"$build/bench/domain/veldorn-bench-generate" "$orders" "$answer"
# The save body: the answer's snapshot under version 1 (a new organisation's first save).
node -e "
  const fs = require('fs'); const t = fs.readFileSync(process.argv[1], 'latin1');
  fs.writeFileSync(process.argv[2], t.slice(0, t.lastIndexOf(',\"version\":')) + ',\"version\":1}', 'latin1');" \
  "$answer" "$work/body.json"
body_bytes=$(stat -c %s "$work/body.json")
echo "document: $orders orders, save body $((body_bytes / 1024 / 1024)) MiB ($body_bytes bytes)"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ratio() { echo "$1 / $2" | bc -l | cut -c1-5; }

# The check, three timed runs per process on each side.
ours() { "$large" check "$work/body.json" 3 >>"$work/ours.txt"; }
theirs() { node "$node_ref" "$answer" load 4 | tail -n 3 >>"$work/node.txt"; }
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then ours; theirs; else theirs; ours; fi
done
ours_ms=$(median <"$work/ours.txt")
node_ms=$(median <"$work/node.txt")
printf 'check of %s orders (medians of %d runs, ms): ours %.1f   node %.1f   ratio %s\n' \
  "$orders" "$((rounds * 3))" "$ours_ms" "$node_ms" "$(ratio "$ours_ms" "$node_ms")"

# A fresh server, one save of the whole body, its peak resident memory.
port=18950
"$server_bin" serve --data-dir "$work/data" --listen "127.0.0.1:$port" --body-limit 256M >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do curl -fsS -o /dev/null "http://127.0.0.1:$port/readyz" 2>/dev/null && break; sleep 0.1; done
hwm() { awk '/^VmHWM/ {print $2}' "/proc/$server_pid/status"; }
cookie=$(curl -fsS -D - -o /dev/null -H 'Content-Type: application/json' \
  --data '{"name":"Замер","email":"large@example.com","password":"password-1"}' \
  "http://127.0.0.1:$port/api/v1/auth/sign-up" | awk -F'[ ;]' 'tolower($1) == "set-cookie:" {print $2}')
before_kb=$(hwm)
status=$(curl -sS -o /dev/null -w '%{http_code}' -X PUT -H "Cookie: $cookie" -H 'Content-Type: application/json' \
  --data-binary "@$work/body.json" "http://127.0.0.1:$port/api/v1/workspace")
[ "$status" = 200 ] || { echo "save failed: $status" >&2; exit 1; }
after_kb=$(hwm)
printf 'peak memory of the server over one save: %d MiB (%d MiB before it), %s x the body\n' \
  "$((after_kb / 1024))" "$((before_kb / 1024))" "$(ratio "$((after_kb * 1024))" "$body_bytes")"

# The load answer compressed at each level: median bytes and time of 3.
plain_file=$work/plain.json
curl -fsS -H "Cookie: $cookie" -o "$plain_file" "http://127.0.0.1:$port/api/v1/workspace"
plain_bytes=$(stat -c %s "$plain_file")
echo "load answer in gzip, by zlib level (median of 3):"
for level in ${VELDORN_BENCH_GZIP_LEVELS:-1 2 3 4 6 9}; do
  "$large" gzip "$plain_file" "$level" 3 >"$work/gzip-$level.txt"
  bytes=$(cut -d' ' -f1 "$work/gzip-$level.txt" | median)
  ms=$(cut -d' ' -f2 "$work/gzip-$level.txt" | median)
  printf '  level %d: %6.1f MiB (%s of plain), %7.1f ms\n' "$level" "$(echo "$bytes / 1048576" | bc -l)" \
    "$(ratio "$bytes" "$plain_bytes")" "$ms"
done

# On the wire: a plain load, the first gzip load of the version (compresses it) and a later one.
wire() { curl -fsS -H "Cookie: $cookie" -H "Accept-Encoding: $1" -o /dev/null -w '%{size_download} %{time_total}\n' \
  "http://127.0.0.1:$port/api/v1/workspace"; }
read -r plain_wire plain_s < <(wire identity)
read -r first_wire first_s < <(wire gzip)
read -r later_wire later_s < <(wire gzip)
printf 'on the wire: plain %d bytes (%.0f ms), gzip %d bytes: first load %.0f ms (compresses), later %.0f ms\n' \
  "$plain_wire" "$(echo "$plain_s * 1000" | bc -l)" "$later_wire" "$(echo "$first_s * 1000" | bc -l)" \
  "$(echo "$later_s * 1000" | bc -l)"
[ "$first_wire" = "$later_wire" ] || echo "the two gzip answers differ in size" >&2
printf 'peak memory of the server after the loads: %d MiB\n' "$(($(hwm) / 1024))"
