#!/usr/bin/env bash
# Runs each fuzz target built in the build folder (fuzz/<target>_fuzzer; fuzz/CMakeLists.txt
# lists them) for a bounded time, one after the other, starting from its seed corpus
# (fuzz/corpus/<target>/) and from what earlier runs in the same build folder found. Any finding
# (a crash, a sanitizer report, a failed property, an input slower than the timeout or a run over
# the memory limit) fails the script; the input is kept in <build>/fuzz-findings/<target>/ and
# belongs in the unit tests as a regression case.
# Usage: fuzz/run_fuzzers.sh [build folder of the fuzz preset] [seconds per target]
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$source_dir/build/fuzz}" && pwd)"
seconds="${2:-60}"

fuzzers=("$build_dir"/fuzz/*_fuzzer)
if [[ ! -x "${fuzzers[0]}" ]]; then
  echo "no fuzz targets in $build_dir/fuzz: build the fuzz preset first" >&2
  exit 1
fi

failed=0
for fuzzer in "${fuzzers[@]}"; do
  target="$(basename "$fuzzer" _fuzzer)"
  corpus="$build_dir/fuzz-corpus/$target"
  findings="$build_dir/fuzz-findings/$target"
  log="$build_dir/fuzz-$target.log"
  mkdir -p "$corpus" "$findings"
  echo "== fuzzing $target for ${seconds} s"
  if "$fuzzer" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" "$source_dir/fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^(Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  else
    echo "finding in $target: see $log and $findings/"
    tail -n 40 "$log"
    failed=1
  fi
done
exit "$failed"
