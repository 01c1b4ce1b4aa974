#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each over its seeds and then
# on new inputs for a while.
#   fuzz/run.sh --short   about 5 seconds per target (part of `make test`)
#   fuzz/run.sh N         N seconds per target (`make fuzz`)
# New inputs the fuzzer finds go under build-fuzz, never into the tracked
# seeds; an input that breaks a target is kept in build-fuzz/artifacts.
set -euo pipefail

usage() {
  echo "usage: $0 --short | SECONDS" >&2
  exit 2
}

[[ $# -eq 1 ]] || usage
case "$1" in
  --short)
    seconds=5
    mode=short
    ;;
  *[!0-9]* | '' | 0) usage ;;
  *)
    seconds=$1
    mode=long
    ;;
esac

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$repo/build-fuzz
targets=(fuzz_reader fuzz_decoder fuzz_text_box)
# Long enough for the decoder's limits on sequences (64) and strings (4096)
# to be passed with room to spare.
declare -A max_len=([fuzz_reader]=4096 [fuzz_decoder]=9000 [fuzz_text_box]=4096)

# A missing compiler must fail the test, never let it pass unrun.
for tool in clang clang++ cmake ninja; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "fuzz/run.sh: '$tool' not found; the fuzz targets need clang 14" \
      "with libFuzzer, CMake and Ninja: install the Debian packages" \
      "clang libclang-rt-14-dev cmake ninja-build" >&2
    exit 1
  fi
done

echo "fuzz/run.sh: $(clang++ --version | head -n 1)"

mkdir -p "$build"
# `make test` and `make fuzz` may overlap; they share this build.
if command -v flock >/dev/null 2>&1; then
  exec 9>"$build/.lock"
  flock 9
fi

CC=clang CXX=clang++ cmake -S "$repo/fuzz" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" "${targets[@]}"

failed=()
for target in "${targets[@]}"; do
  seeds=$repo/fuzz/corpus/$target
  # The short run starts afresh each time so that `make test` takes the
  # same time every run; longer runs keep building on what they found.
  if [[ $mode == short ]]; then
    found=$build/short/$target
    rm -rf "$found"
  else
    found=$build/corpus/$target
  fi
  artifacts=$build/artifacts/$target
  mkdir -p "$found" "$artifacts"
  log=$build/$target.log
  echo "== $target: seeds, then ${seconds}s of new inputs"
  # libFuzzer writes new inputs only into the first directory it is given.
  if "$build/$target" -max_total_time="$seconds" -timeout=30 \
    -max_len="${max_len[$target]}" -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$found" "$seeds" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$log" |
      sed 's/^/   /' || true
  else
    echo "!! $target failed; its output (also in $log):" >&2
    tail -n 60 "$log" >&2
    failed+=("$target")
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz/run.sh: failed: ${failed[*]}; inputs in $build/artifacts" >&2
  exit 1
fi
echo "fuzz/run.sh: all targets passed"
