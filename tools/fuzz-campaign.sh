#!/usr/bin/env bash
# A fuzz campaign: every libFuzzer target in turn (one at a time, at the
# lowest priority, so that it can share the machine), each for the given
# seconds with its dictionary, then what it found merged into its seed corpus
# fuzz/corpus/<target>/ (libFuzzer's -merge=1 keeps only inputs that add
# coverage). The figures of every run are added to fuzz/campaign-figures.tsv,
# so campaigns add up: run it again to go on, and the table shows the totals.
#
#   tools/fuzz-campaign.sh [seconds per target] [target ...]
#   tools/fuzz-campaign.sh --table        # only print the table of the totals
#
# Targets are named without fuzz_ (decode_image, archive, ...); none means all.
# A crash, leak, timeout or out-of-memory input is kept in fuzz/findings/ and
# named in the output; the campaign goes on with the next target.
# Environment: BUILD (default build-fuzz; configured and built with clang when
# missing), NICE (default 19).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${BUILD:-build-fuzz}"
figures="$root/fuzz/campaign-figures.tsv"
findings="$root/fuzz/findings"

print_table() {
  [ -f "$figures" ] || { echo "no campaign figures yet ($figures)"; return; }
  awk -F'\t' '
    NR == 1 { next }
    {
      t = $2
      if (!(t in runs)) order[++n] = t
      runs[t]++; execs[t] += $4; secs[t] += $3; cov[t] = $6; ft[t] = $7; corpus[t] = $8; found[t] += $9
      speed[t] = $5
    }
    END {
      printf "| target | runs | executions | hours | last speed (exec/s) | cov | ft | corpus | findings |\n"
      printf "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n"
      for (i = 1; i <= n; i++) {
        t = order[i]
        printf "| %s | %d | %d | %.2f | %d | %d | %d | %d | %d |\n", t, runs[t], execs[t], secs[t] / 3600, speed[t], cov[t], ft[t], corpus[t], found[t]
      }
    }' "$figures"
}

if [ "${1:-}" = "--table" ]; then
  print_table
  exit 0
fi

seconds="${1:-600}"
shift || true

if [ ! -d "$build/fuzz" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESRA_BUILD_TESTS=OFF -DTESRA_BUILD_FUZZ=ON
fi
cmake --build "$build" -j "${JOBS:-1}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for fuzzer in "$build"/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] && targets+=("$(basename "$fuzzer" | sed 's/^fuzz_//')")
  done
fi

mkdir -p "$findings"
[ -f "$figures" ] ||
  printf 'date\ttarget\tseconds\texecutions\texec_per_second\tcov\tft\tcorpus_files\tfindings\n' > "$figures"

# A smaller quarantine than ASan's 256 MiB keeps freed memory from being
# faulted in again and again by targets that make large blocks; use-after-free
# of recent blocks is still caught.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=32:malloc_context_size=10}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

for target in "${targets[@]}"; do
  fuzzer="$root/$build/fuzz/fuzz_$target"
  if [ ! -x "$fuzzer" ]; then echo "no fuzzer fuzz_$target in $build/fuzz" >&2; exit 2; fi
  corpus="$root/fuzz/corpus/$target"
  mkdir -p "$corpus"
  work="$(mktemp -d)"
  found="$work/found"
  mkdir -p "$found"
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
        -artifact_prefix="$findings/$target-")
  dict="$(bash fuzz/dictionary.sh "$target")"
  [ -n "$dict" ] && args+=(-dict="$dict")
  echo "== fuzz_$target: $seconds s"
  before="$(ls "$findings" | grep -c "^$target-" || true)"
  started=$(date +%s)
  # libFuzzer writes what it finds into "$found" and only reads "$corpus";
  # the merge below brings the new inputs into the kept corpus, minimised.
  (cd "$work" && nice -n "${NICE:-19}" "$fuzzer" "${args[@]}" "$found" "$corpus" > "$work/log.txt" 2>&1) || true
  ended=$(date +%s)
  after="$(ls "$findings" | grep -c "^$target-" || true)"
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -1)"
  speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log.txt" | tail -1)"
  last="$(grep -E '^#[0-9]+' "$work/log.txt" | grep -E 'cov:' | tail -1 || true)"
  cov="$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')"
  ft="$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')"
  if [ "$after" != "$before" ]; then
    echo "   FINDING: new files in fuzz/findings/:"
    ls -t "$findings" | grep "^$target-" | head -$((after - before)) | sed 's/^/     /' || true
    grep -E 'ERROR|runtime error|SUMMARY|deadly signal|Timeout|out-of-memory' "$work/log.txt" | head -5 | sed 's/^/     /' || true
    cp "$work/log.txt" "$findings/$target-$(date +%Y%m%d-%H%M%S).log"
  fi
  # Keep what adds coverage (inputs that crashed are left out by the merge).
  merged=1
  (cd "$work" && nice -n "${NICE:-19}" "$fuzzer" -merge=1 -rss_limit_mb=2048 -timeout=10 \
     "$corpus" "$found" > "$work/merge.txt" 2>&1) || merged=0
  files="$(ls "$corpus" | wc -l)"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$target" \
    "$((ended - started))" "${executions:-0}" "${speed:-0}" "${cov:-0}" "${ft:-0}" "$files" \
    "$((after - before))" >> "$figures"
  echo "   ${executions:-0} executions, ${speed:-0}/s, cov ${cov:-?} ft ${ft:-?}, corpus $files files"
  if [ "$merged" = 1 ]; then rm -rf "$work"; else echo "   merge failed: see $work/merge.txt"; fi
done

echo
print_table
