#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, starting from its seed corpus in fuzz/corpus.
#   run_fuzzers.sh BUILD_DIR SECONDS
# New inputs collect in BUILD_DIR/corpus/<target>, findings in BUILD_DIR/findings/<target>;
# the first target that finds a crash, a hang, a leak or undefined behaviour ends the run
# with a non-zero exit code.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
seconds="$2"
max_len=(config_startup:8192 number_text:128 schedule_texts:640 station_state:1024 rpc_request:4096
  record_lines:4096 config_import:8192)

for entry in "${max_len[@]}"; do
  target="${entry%%:*}"
  len="${entry#*:}"
  binary="$build/${target}_fuzz"
  [ -x "$binary" ] || { echo "fuzz: $binary is missing (clang build?)" >&2; exit 1; }
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  echo "fuzz: $target for $seconds s"
  "$binary" -max_total_time="$seconds" -max_len="$len" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target/" \
    "$build/corpus/$target" "$here/corpus/$target" 2>"$build/$target.log" \
    || { tail -n 60 "$build/$target.log" >&2; echo "fuzz: $target failed" >&2; exit 1; }
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::new_units_added)' "$build/$target.log" || true
done
echo "fuzz: every target ran clean"
