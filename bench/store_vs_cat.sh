#!/usr/bin/env bash
# Save and Load of the database at the collection limits, next to a plain cat
# of the same file. Usage: bench/store_vs_cat.sh BUILD-DIR
set -euo pipefail
build=${1:?usage: $0 BUILD-DIR}
"$build/bench/core_bench" --benchmark_filter='BM_(Save|SaveToPath|Load)$'
file=/tmp/tessaly-bench-limits.vxr
size=$(stat -c %s "$file")
runs=200
cat "$file" >/dev/null # warm the page cache, as the benchmark's runs have
start=$(date +%s%N)
for ((i = 0; i < runs; i++)); do cat "$file" >/dev/null; done
end=$(date +%s%N)
ns=$(((end - start) / runs))
echo "cat of the same file ($size bytes): $((ns / 1000)) us per run," \
     "$((size * 1000 / ns)) MB/s (process start included)"
rm -f "$file"
