#!/usr/bin/env bash
# The orders' CSV exchange on a synthetic 100,000-order workspace, ours against Node doing the same
# steps on the same files: the export text of every order (newest first), and an import of that text
# into an empty workspace up to the save body. Both sides are first checked to give the same bytes.
# Rounds alternate ours and Node's (in turn first), each warmed in its own process, so that the
# machine's speed drifting affects both alike; medians are over every round's repetitions.
#   bench/domain/run_csv.sh [BUILD_DIR] [ORDERS] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
orders=${2:-100000}
rounds=${3:-5}
cmake --build "$build" --target veldorn-csv-bench veldorn-bench-csv veldorn-bench-generate >/dev/null
bin=$build/bench/domain
node_ref=$root/bench/domain/node_csv_reference.js
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/veldorn-bench-generate" "$orders" "$work/workspace.json"
"$bin/veldorn-bench-csv" export "$work/workspace.json" "$work/orders.csv"
echo "workspace: $orders orders, $(du -m "$work/workspace.json" | cut -f1) MB; export text $(du -m "$work/orders.csv" | cut -f1) MB"

node "$node_ref" export-text "$work/workspace.json" >"$work/node.csv"
cmp -s "$work/orders.csv" "$work/node.csv" || { echo "the export texts differ" >&2; exit 1; }
now=1741167667123456
"$bin/veldorn-bench-csv" import "$work/orders.csv" "$now" >"$work/ours.body"
node "$node_ref" import-body "$work/orders.csv" "$now" >"$work/node.body"
cmp -s "$work/ours.body" "$work/node.body" || { echo "the save bodies differ" >&2; exit 1; }
echo "same export text and same save body ($(du -m "$work/ours.body" | cut -f1) MB) on both sides"

ours() {
  VELDORN_BENCH_WORKSPACE=$work/workspace.json VELDORN_BENCH_CSV=$work/orders.csv "$bin/veldorn-csv-bench" \
    --benchmark_filter='^BM_(Export|Import)OrdersCsv' --benchmark_repetitions=3 --benchmark_min_warmup_time=1 \
    --benchmark_enable_random_interleaving=true --benchmark_format=json >"$work/gb.json"
  node -e "
    for (const b of require('$work/gb.json').benchmarks)
      if (b.run_type === 'iteration') console.log(b.run_name.split('/')[0] + ' ' + b.real_time)" >>"$work/ours.txt"
}
# Four runs per process; the first warms the process and is dropped.
theirs() {
  node "$node_ref" export "$work/workspace.json" 4 | tail -n 3 >>"$work/node_export.txt"
  node "$node_ref" import "$work/orders.csv" 4 | tail -n 3 >>"$work/node_import.txt"
}
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then ours; theirs; else theirs; ours; fi
done

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ours_export=$(awk '$1=="BM_ExportOrdersCsv" {print $2}' "$work/ours.txt" | median)
ours_import=$(awk '$1=="BM_ImportOrdersCsv" {print $2}' "$work/ours.txt" | median)
node_export=$(median <"$work/node_export.txt")
node_import=$(median <"$work/node_import.txt")
ratio() { echo "$1 / $2" | bc -l | cut -c1-5; }

peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
ours_kb=$(peak "$bin/veldorn-bench-csv" import "$work/orders.csv")
node_kb=$(peak node "$node_ref" import "$work/orders.csv" 1)

echo "medians of $((rounds * 3)) runs each, ms"
printf 'export of %s orders:  ours %8.1f   node %8.1f   ratio %s\n' "$orders" "$ours_export" "$node_export" \
  "$(ratio "$ours_export" "$node_export")"
printf 'import of %s rows:    ours %8.1f   node %8.1f   ratio %s\n' "$orders" "$ours_import" "$node_import" \
  "$(ratio "$ours_import" "$node_import")"
echo "peak memory of one import (reading the file included): ours $((ours_kb / 1024)) MiB   node $((node_kb / 1024)) MiB"
