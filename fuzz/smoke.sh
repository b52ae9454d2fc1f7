#!/usr/bin/env bash
# Runs every built fuzzer briefly on its seed corpus, so that a harness that
# cannot run (or a seed that already crashes) is caught by the test command.
set -euo pipefail
build="$(cd "${1:-build-fuzz}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
status=0
for fuzzer in "$build"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  corpus="$here/corpus/${name#fuzz_}"
  work="$(mktemp -d)"
  seeds=()
  [ -d "$corpus" ] && seeds+=("$corpus")
  echo "fuzz smoke: $name"
  if ! (cd "$work" && "$fuzzer" -max_total_time=20 -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=0 "$work" "${seeds[@]}" > "$work/out.txt" 2>&1); then
    echo "fuzz smoke: $name FAILED"; tail -40 "$work/out.txt"; status=1
  fi
  rm -rf "$work"
done
exit $status
