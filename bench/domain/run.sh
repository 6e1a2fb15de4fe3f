#!/usr/bin/env bash
# Domain benchmarks on a synthetic 100,000-order workspace: our load/write/search (Google Benchmark)
# beside Node's JSON.parse + the same validation and sort, and simdjson, all on the same file in one run.
# Repetitions of the benchmarks are interleaved in random order, so that ratios between them are not
# skewed by the machine's speed drifting while one benchmark runs after another.
#   bench/domain/run.sh [BUILD_DIR] [ORDERS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
orders=${2:-100000}
cmake --build "$build" --target veldorn-domain-bench veldorn-bench-generate veldorn-bench-load >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/workspace.json
"$build/bench/domain/veldorn-bench-generate" "$orders" "$file"
echo "workspace: $orders orders, $(du -m "$file" | cut -f1) MB"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

VELDORN_BENCH_WORKSPACE=$file "$build/bench/domain/veldorn-domain-bench" \
  --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/gb.json"
gb() { node -e "const r=require('$work/gb.json').benchmarks.find(b=>b.run_name.split('/')[0]==='$1'&&b.aggregate_name==='median'); console.log(r.real_time.toFixed(3)+' '+r.time_unit)"; }

node_load=$(node "$root/bench/domain/node_reference.js" "$file" load 7 | median)
node_write=$(node "$root/bench/domain/node_reference.js" "$file" write 7 | median)
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
ours_kb=$(peak "$build/bench/domain/veldorn-bench-load" "$file")
ours_doc_kb=$(peak "$build/bench/domain/veldorn-bench-load" --document "$file")
node_kb=$(peak node "$root/bench/domain/node_reference.js" "$file" load 1)

load=$(gb BM_LoadWorkspace); simd=$(gb BM_SimdjsonParseAndWalk); write=$(gb BM_WriteSnapshot)
echo "load (strict read+validate+sort, document on first use):   ours ${load}   node ${node_load} ms   simdjson ${simd}"
echo "  ratio to node:     $(echo "${load% *} / $node_load" | bc -l | cut -c1-5)"
echo "  ratio to simdjson: $(echo "${load% *} / ${simd% *}" | bc -l | cut -c1-5)   (one parser for the whole run, warmed on the same file before timing)"
fresh=$(gb BM_SimdjsonFreshParserParseAndWalk)
echo "  ratio to simdjson with a new parser per load (${fresh}): $(echo "${load% *} / ${fresh% *}" | bc -l | cut -c1-5)"
echo "  the same with the snapshot document built too (first change after a load): $(gb BM_LoadWorkspaceAndBuildDocument)"
parse=$(gb BM_ParseDocumentOnly)
echo "  parsing into the document alone: ${parse} ($(echo "${parse% *} / ${simd% *}" | bc -l | cut -c1-5)x simdjson)"
echo "  the library's tokenizer alone (no document built): $(gb BM_LibraryTokenizerOnly)"
echo "  record rules and sort alone, over a parsed document: $(gb BM_RecordRulesAndSortOnly)"
echo "load + search index:          $(gb BM_LoadWorkspaceWithSearchIndex)"
echo "write snapshot:               ours ${write}   node ${node_write} ms   library serializer $(gb BM_WriteSnapshotLibrarySerializer)"
echo "search keystroke:             $(gb BM_SearchKeystroke)   (without index: $(gb BM_SearchKeystrokeWithoutIndex))"
echo "peak memory of one load:      ours $((ours_kb / 1024)) MiB ($((ours_doc_kb / 1024)) MiB with the document built)   node $((node_kb / 1024)) MiB"
