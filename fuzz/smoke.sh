#!/usr/bin/env bash
# Runs every built fuzzer briefly on its seed corpus (with its dictionary),
# so that a harness that cannot run, or a seed that already crashes, is
# caught by the test command. Long runs: tools/fuzz-campaign.sh.
set -euo pipefail
build="$(cd "${1:-build-fuzz}" && pwd)"
seconds="${2:-10}"
here="$(cd "$(dirname "$0")" && pwd)"
status=0
for fuzzer in "$build"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  target="${name#fuzz_}"
  corpus="$here/corpus/$target"
  work="$(mktemp -d)"
  args=()
  [ -d "$corpus" ] && args+=("$corpus")
  dict="$(bash "$here/dictionary.sh" "$target")"
  [ -n "$dict" ] && args=("-dict=$dict" "${args[@]}")
  echo "fuzz smoke: $name"
  if ! (cd "$work" && "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=0 "$work" "${args[@]}" > "$work/out.txt" 2>&1); then
    echo "fuzz smoke: $name FAILED"; tail -40 "$work/out.txt"; status=1
  fi
  rm -rf "$work"
done
exit $status
