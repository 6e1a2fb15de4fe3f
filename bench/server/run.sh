#!/usr/bin/env bash
# Server throughput on loopback with 16 keep-alive clients: workspace loads and saves for 100 and
# 10,000 orders, on SQLite and on PostgreSQL, and nginx serving the same answer bytes as a static file
# (the ceiling for loads). Loads are measured with our load tool and with wrk, each run against our
# server followed by the same run against nginx, so that both see the machine in the same state.
# Each figure is the median of REPS runs of SECONDS each.
#   bench/server/run.sh [BUILD_DIR] [SECONDS] [REPS]
# VELDORN_BENCH_ORDERS="100 10000 100000" adds the 100,000-order document (an 80 MiB save body; the
# server is started with a body limit that admits it). bench/server/run_large.sh measures that
# document alone: its check against Node, a save's peak memory, and its load in gzip.
# Needs Debian's nginx, wrk and postgresql.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
seconds=${2:-8}
reps=${3:-3}
clients=16
cmake --build "$build" --target veldorn-server veldorn-server-load >/dev/null
server_bin=$build/server/veldorn-server
load=$build/bench/server/veldorn-server-load
work=$(mktemp -d /tmp/veldorn-server-bench-XXXXXX)
pgdir=$(mktemp -d /tmp/veldorn-bench-pg-XXXXXX) # its own folder: the cluster runs as the postgres user
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  VELDORN_TEST_PG_PORT=55462 "$root/scripts/test-postgres.sh" stop "$pgdir" || true
  rm -rf "$work" "$pgdir"
}
trap cleanup EXIT

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
field() { sed -E "s/.*\"$1\":([0-9.]+).*/\1/"; }
# Medians of "rate p99" lines (and the total of a third column, errors, when there is one).
medians() {
  local rates=() p99s=() errors=0 rate p99 err
  while read -r rate p99 err; do
    rates+=("$rate"); p99s+=("$p99"); errors=$((errors + ${err:-0}))
  done
  echo "$(printf '%s
' "${rates[@]}" | median) $(printf '%s
' "${p99s[@]}" | median) $errors"
}
# One run of our load tool: prints "rate p99 errors".
load_once() {
  local line
  line=$("$load" "$@")
  echo "$(echo "$line" | field rate) $(echo "$line" | field p99_ms) $(echo "$line" | field errors)"
}
# One run of wrk (event-driven, far lighter per request than our thread-per-client tool): prints
# "rate p99". Every connection uses the first client's session.
to_ms() { awk '{v=$1; if (v ~ /us$/) {sub(/us$/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v*=1000}; printf "%.2f", v}'; }
wrk_once() { # URL [COOKIES_FILE]
  local header=() out
  [ -n "${2:-}" ] && header=(-H "Cookie: $(head -n 1 "$2")")
  out=$(wrk -t2 -c"$clients" -d"${seconds}s" --latency "${header[@]}" "$1")
  echo "$(echo "$out" | awk '/^Requests\/sec/ {print $2}') $(echo "$out" | awk '$1 == "99%" {print $2}' | to_ms)"
}

start_server() { # DATABASE_URL PORT
  "$server_bin" serve --sign-ups-per-hour 1000 --sign-ups-per-hour-total 100000 --body-limit 256M --data-dir "$work/data-$2" --database "$1" --listen "127.0.0.1:$2" >"$work/server-$2.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do curl -fsS -o /dev/null "http://127.0.0.1:$2/readyz" 2>/dev/null && return 0; sleep 0.1; done
  echo "server did not start" >&2; return 1
}

pg_url=$(VELDORN_TEST_PG_PORT=55462 "$root/scripts/test-postgres.sh" start "$pgdir")
mkdir -p "$work/static"
chmod 755 "$work" "$work/static" # nginx workers run as an unprivileged user
row() { printf '%-10s %7s | %9s %7s | %9s %7s | %9s %7s || %9s %7s | %9s %7s\n' "$@"; }
row database orders "loads/s" "p99 ms" "saves/s" "p99 ms" "nginx/s" "p99 ms" "wrk load" "p99 ms" "wrk ngx" "p99 ms"
nginx_port=18999
cat >"$work/nginx.conf" <<NGINX
daemon off;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 100;
  types { application/json json; }
  server { listen 127.0.0.1:$nginx_port; root $work/static; }
}
NGINX
nginx -c "$work/nginx.conf" -p "$work" &
pids+=($!)
port=18900
for db in sqlite postgres; do
  port=$((port + 1))
  if [ "$db" = sqlite ]; then url="sqlite:$work/data-$port/veldorn.db"; else url=$pg_url; fi
  start_server "$url" "$port"
  for orders in ${VELDORN_BENCH_ORDERS:-100 10000}; do
    cookies=$work/cookies-$db-$orders
    static=workspace-$db-$orders.json
    "$load" prepare "http://127.0.0.1:$port" "$orders" "$clients" "$cookies" "$work/static/$static"
    ours=() nginx=() ours_wrk=() nginx_wrk=() saves=()
    for _ in $(seq "$reps"); do
      ours+=("$(load_once get "http://127.0.0.1:$port" /api/v1/workspace "$clients" "$seconds" "$cookies")")
      nginx+=("$(load_once get "http://127.0.0.1:$nginx_port" "/$static" "$clients" "$seconds")")
    done
    for _ in $(seq "$reps"); do
      ours_wrk+=("$(wrk_once "http://127.0.0.1:$port/api/v1/workspace" "$cookies")")
      nginx_wrk+=("$(wrk_once "http://127.0.0.1:$nginx_port/$static")")
    done
    for _ in $(seq "$reps"); do
      saves+=("$(load_once save "http://127.0.0.1:$port" "$clients" "$seconds" "$cookies")")
    done
    read -r load_rate load_p99 load_err < <(printf '%s\n' "${ours[@]}" | medians)
    read -r nginx_rate nginx_p99 _ < <(printf '%s\n' "${nginx[@]}" | medians)
    read -r wrk_rate wrk_p99 _ < <(printf '%s\n' "${ours_wrk[@]}" | medians)
    read -r nginx_wrk_rate nginx_wrk_p99 _ < <(printf '%s\n' "${nginx_wrk[@]}" | medians)
    read -r save_rate save_p99 save_err < <(printf '%s\n' "${saves[@]}" | medians)
    row "$db" "$orders" "$load_rate" "$load_p99" "$save_rate" "$save_p99" "$nginx_rate" "$nginx_p99" \
      "$wrk_rate" "$wrk_p99" "$nginx_wrk_rate" "$nginx_wrk_p99"
    [ "$load_err$save_err" = "00" ] || echo "  errors: loads $load_err, saves $save_err"
  done
done
echo "($clients clients, ${seconds}s runs, median of $reps; left: our load tool, right: wrk; $(nproc) cores shared with whatever else runs)"
