#!/usr/bin/env bash
# Line and region coverage of the engine's code by the fuzz corpora: every
# libFuzzer target built with clang's source-based coverage, run once over
# each input of its corpus (no fuzzing), the profiles merged, and a markdown
# table printed of the engine files the targets are there to reach, then one
# line per target with the files it reaches on its own.
#
#   tools/fuzz-coverage.sh [--merged-only] [--out FILE] [--corpus DIR] [build folder]
#
# build folder  default build-fuzz-cov; configured with clang (fuzz targets
#               with coverage, no tests) when missing, and brought up to date.
# --corpus DIR  the folder holding a <target>/ folder of inputs per target (default
#               fuzz/corpus of this checkout); only read, never written.
# --merged-only skip the per-target part.
# --out FILE    also write the tables to FILE.
#
# The tables go to standard output, progress to standard error. A target that
# crashes, leaks, times out or runs out of memory on an input of its corpus
# makes the script exit with 1 (after the other targets are measured), its
# log kept and named. Environment: JOBS (build jobs, default 2), NICE (the
# priority of builds and runs, default 19), ASAN_OPTIONS, UBSAN_OPTIONS.
set -euo pipefail
# Paths given are taken from the caller's folder; the script works from the
# checkout's top.
caller="$(pwd)"
cd "$(dirname "$0")/.."
root="$(pwd)"
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$caller/$1" ;; esac; }

merged_only=0
out=""
corpus_root="$root/fuzz/corpus"
build="$root/build-fuzz-cov"
while [ $# -gt 0 ]; do
  case "$1" in
    --merged-only) merged_only=1 ;;
    --out) out="$(absolute "${2:?--out needs a file}")"; shift ;;
    --corpus) corpus_root="$(cd "$(absolute "${2:?--corpus needs a folder}")" && pwd)"; shift ;;
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz-coverage: unknown option $1" >&2; exit 2 ;;
    *) build="$(absolute "$1")" ;;
  esac
  shift
done

# The engine files some target is meant to reach, as paths under engine/:
# the decoders and pixel work, the software renderer and image handles, the
# archives and file streams, text drawing, the font service and the log.
# Headers of these names count too where they hold code (the renderer's row
# templates). It matches lines of "path figures..." as well as bare paths.
meant='^(image/(decode_[a-z_]*|dxt_decompress|convert_pixels|color_format|raster_[a-z_]*|load_raster_image|memimg[a-z0-9_]*|pixel_budget)'
meant+='|graphics/(draw_2d|image_handles|image_create)'
meant+='|file/(archive[a-z_]*|unpack_data|stream_[a-z_]*|full_path|plain_file|file_access_thread|memory_stream)'
meant+='|text/(glyph_cache|string_draw[a-z_]*|font_handle)|platform/freetype/[a-z_]*|core/log)\.(cpp|h)( |$)'

# 1. The build: the fuzz targets (and the engine under them) with coverage
# counters, on top of the sanitizers the fuzz build always has.
if [ ! -f "$build/build.ninja" ]; then
  echo "== configuring $build" >&2
  coverage="-fprofile-instr-generate -fcoverage-mapping"
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESRA_BUILD_TESTS=OFF -DTESRA_BUILD_FUZZ=ON \
    -DCMAKE_C_FLAGS="$coverage" -DCMAKE_CXX_FLAGS="$coverage" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >&2
fi
# A fuzz build made without the counters (build-fuzz of the campaigns) would
# run but leave no profiles.
if ! grep -q '^CMAKE_CXX_FLAGS:.*-fcoverage-mapping' "$build/CMakeCache.txt"; then
  echo "fuzz-coverage: $build is not a coverage build; name a new folder" >&2
  exit 2
fi
targets=()
for source in fuzz/fuzz_*.cpp; do
  name="$(basename "$source" .cpp)"
  targets+=("${name#fuzz_}")
done
echo "== building ${#targets[@]} fuzz targets in $build" >&2
nice -n "${NICE:-19}" cmake --build "$build" -j "${JOBS:-2}" --target "${targets[@]/#/fuzz_}" >&2

# 2. Every target once over its corpus, in a work folder of this run. Targets
# that work on files change into a folder of their own, so every path given
# to them is absolute. libFuzzer gets an empty folder first, where it would
# put new inputs, so that the corpus itself is only read.
work="$(mktemp -d)"
# The work folder goes when the script ends, unless a failure's logs are in it.
keep=0
trap '[ "$keep" = 1 ] || rm -rf "$work"' EXIT
failed=()
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=32:malloc_context_size=10}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
for target in "${targets[@]}"; do
  corpus="$corpus_root/$target"
  mkdir -p "$work/$target/profiles" "$work/$target/new"
  inputs=()
  count=0
  max_len=4096
  if [ -d "$corpus" ]; then
    inputs=("$corpus")
    count="$(find "$corpus" -type f | wc -l)"
    # libFuzzer cuts seeds to -max_len, which it otherwise caps at 1 MiB.
    largest="$(find "$corpus" -type f -printf '%s\n' | sort -n | tail -1)"
    [ -n "$largest" ] && [ "$largest" -gt "$max_len" ] && max_len="$largest"
  fi
  echo "== fuzz_$target: $count inputs" >&2
  started=$(date +%s)
  if (cd "$work/$target" &&
      LLVM_PROFILE_FILE="$work/$target/profiles/%p.profraw" nice -n "${NICE:-19}" \
        "$build/fuzz/fuzz_$target" -runs=0 -max_len="$max_len" -rss_limit_mb=2048 -timeout=120 \
        -artifact_prefix="$work/$target/" "$work/$target/new" "${inputs[@]}" > "$work/$target/log.txt" 2>&1)
  then
    echo "   $(( $(date +%s) - started )) s" >&2
  else
    echo "   FAILED on its corpus: see $work/$target/log.txt" >&2
    grep -E 'ERROR|runtime error|SUMMARY|deadly signal|Timeout|out-of-memory|Test unit written' \
      "$work/$target/log.txt" | head -8 | sed 's/^/     /' >&2 || true
    failed+=("$target")
    keep=1
  fi
  profiles=("$work/$target"/profiles/*.profraw)
  if [ -f "${profiles[0]}" ]; then
    llvm-profdata merge -sparse "${profiles[@]}" -o "$work/$target.profdata"
  fi
done

# 3. The merged profile over all target programs, each file's figures taken
# from llvm-cov's summary of each file.
measured=()
objects=()
for target in "${targets[@]}"; do
  [ -f "$work/$target.profdata" ] || continue
  measured+=("$work/$target.profdata")
  objects+=(-object "$build/fuzz/fuzz_$target")
done
if [ ${#measured[@]} -eq 0 ]; then
  echo "fuzz-coverage: no target left a profile (see $work)" >&2
  keep=1
  exit 1
fi
llvm-profdata merge -sparse "${measured[@]}" -o "$work/merged.profdata"

# Prints "path regions missed-regions lines missed-lines functions run" (all
# counts) for every engine file (path under engine/, tests left out) that the
# given programs hold, from llvm-cov's summary (JSON: one object a file, then
# the totals); functions are its "instantiations", one per template instance.
# The paths recorded may be relative to the build folder, so only the part
# after engine/ is kept.
file_figures() {
  local profile="$1"
  shift
  llvm-cov export -format=text -summary-only "$@" -instr-profile="$profile" 2>> "$work/llvm-cov.txt" |
    sed -e 's/\],"totals":.*//' -e 's/{"filename":/\n/g' |
    sed -n 's/^"\([^"]*\)",.*"instantiations":{"count":\([0-9]*\),"covered":\([0-9]*\),.*"lines":{"count":\([0-9]*\),"covered":\([0-9]*\),.*"regions":{"count":\([0-9]*\),"covered":\([0-9]*\),.*/\1 \6 \7 \4 \5 \2 \3/p' |
    awk '$1 ~ /\/engine\// && $1 !~ /_test\.cpp$/ {
      sub(/^.*\/engine\//, "", $1)
      print $1, $2, $2 - $3, $4, $4 - $5, $6, $7
    }'
}

# A percentage with one decimal of covered out of all ("-" when there is nothing).
percent() { awk -v all="$1" -v missed="$2" 'BEGIN { if (all == 0) print "-"; else printf "%.1f%%\n", 100 * (all - missed) / all }'; }

if ! file_figures "$work/merged.profdata" "${objects[@]:1}" > "$work/merged.txt" ||
   [ ! -s "$work/merged.txt" ]; then
  echo "fuzz-coverage: llvm-cov gave no figures (see $work/llvm-cov.txt)" >&2
  keep=1
  exit 1
fi

table="$work/table.md"
{
  # Functions count every instance of a template: a line of a template is
  # run when one of its instances runs it, which says little about the
  # others (the renderer makes one instance per depth, blend mode, ...).
  echo "| engine file | lines | line cover | regions | region cover | functions run |"
  echo "|---|---:|---:|---:|---:|---:|"
  lines=0 lines_missed=0 regions=0 regions_missed=0
  while read -r file r rm l lm f fr; do
    echo "| \`$file\` | $l | $(percent "$l" "$lm") | $r | $(percent "$r" "$rm") | $fr of $f |"
    lines=$((lines + l)) lines_missed=$((lines_missed + lm))
    regions=$((regions + r)) regions_missed=$((regions_missed + rm))
  done < <(grep -E "$meant" "$work/merged.txt" | sort)
  echo "| all of these | $lines | $(percent "$lines" "$lines_missed") | $regions | $(percent "$regions" "$regions_missed") | |"
  echo
  # The meant files that no target program links at all are not in the report.
  absent=()
  while read -r file; do
    grep -q "^$file " "$work/merged.txt" || absent+=("\`$file\`")
  done < <(cd engine && find . -name '*.cpp' ! -name '*_test.cpp' | sed 's|^\./||' | grep -E "$meant" | sort)
  if [ ${#absent[@]} -gt 0 ]; then
    list="${absent[*]}"
    echo "Linked into no target: ${list// /, }."
    echo
  fi
  others="$({ grep -vE "$meant" "$work/merged.txt" || true; } | awk '$1 ~ /\.cpp$/ && $5 < $4' | wc -l)"
  echo "Not counted above: $others other engine files that the targets run on the way (start-up, windows, devices)."
  echo
  if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed on their corpus (their coverage is missing above): ${failed[*]}."
    echo
  fi

  # Per target: the meant files its own profile reaches (a line or more run),
  # with their line cover, most lines first, and the lines of them it runs.
  if [ "$merged_only" = 0 ]; then
    echo "| target | lines run of the files it reaches | files it reaches (line cover) |"
    echo "|---|---:|---|"
    for target in "${targets[@]}"; do
      if [ ! -f "$work/$target.profdata" ]; then
        echo "| \`$target\` | - | no profile (failed) |"
        continue
      fi
      file_figures "$work/$target.profdata" "$build/fuzz/fuzz_$target" | { grep -E "$meant" || true; } |
        awk -v target="$target" '
          $5 < $4 { files[++n] = $1; run[n] = $4 - $5; all[n] = $4; total += $4; covered += $4 - $5 }
          END {
            # Most lines run first (a small insertion sort: a handful of files).
            for (i = 2; i <= n; i++)
              for (j = i; j > 1 && run[j] > run[j - 1]; j--) {
                t = files[j]; files[j] = files[j - 1]; files[j - 1] = t
                t = run[j]; run[j] = run[j - 1]; run[j - 1] = t
                t = all[j]; all[j] = all[j - 1]; all[j - 1] = t
              }
            list = ""
            for (i = 1; i <= n; i++) {
              name = files[i]; sub(/^.*\//, "", name); sub(/\.cpp$/, "", name)
              list = list (i > 1 ? ", " : "") sprintf("%s %.0f%%", name, 100 * run[i] / all[i])
            }
            printf "| `%s` | %d of %d (%.1f%%) | %s |\n", target, covered, total, total ? 100 * covered / total : 0, list
          }'
    done
    echo
  fi
} > "$table"

cat "$table"
[ -n "$out" ] && cp "$table" "$out"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz-coverage: ${failed[*]} failed on their corpus; logs and inputs in $work" >&2
  exit 1
fi
