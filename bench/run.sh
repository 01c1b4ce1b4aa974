#!/usr/bin/env bash
# Benchmarks of the editor: reading long files against cat, the reading core
# alone, and start, paint, keys and quit in a pseudo-terminal side by side
# with a minimal C program (bench/floor.c) and dialog. Builds what it needs
# under build-bench/, then writes bench/RESULTS.md. `make bench` runs it;
# `make test` never does.
#
# Needs CMake, Ninja, a C and a C++ compiler, Google Benchmark
# (libbenchmark-dev), /usr/bin/python3 with pyte, and dialog. python3-pyte
# and dialog are installed with apt-get install -y, and only when missing;
# RESULTS.md says whether this run installed anything.
#
# PTY_ROUNDS (default 15) and PTY_START_ROUNDS (default 40) set the rounds
# of the terminal benchmark: whole runs, and the start alone.
set -euo pipefail

cd "$(dirname "$0")/.."
began=$(date +%s)
load_at_start=$(cat /proc/loadavg)
out=build-bench
results=$out/results
mkdir -p "$results"
commands=$results/commands.txt
installed=$results/installed.txt
: >"$commands"
: >"$installed"

# Runs a command and notes it, quoted so that it can be run again as is.
step() {
  printf '%q ' "$@" | sed 's/ $//' >>"$commands"
  printf '\n' >>"$commands"
  "$@"
}

# ---- packages -------------------------------------------------------------
missing=()
for package in python3-pyte dialog; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
      grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} > 0)); then
  echo "bench: installing ${missing[*]}" >&2
  apt-get update >/dev/null
  step apt-get install -y "${missing[@]}" >/dev/null
  printf '%s\n' "${missing[*]}" >"$installed"
fi

# ---- builds ---------------------------------------------------------------
step cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -Wno-dev >/dev/null
step ninja -C "$out" callback-config >/dev/null
# While the program takes the C++ runtime as shared libraries, the same
# program with it linked in runs beside it: a what-if for the report.
static_variant=()
if ldd "$out/callback-config" | grep -q 'libstdc++'; then
  step cmake -S . -B "$out/static" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++ -static-libgcc" -Wno-dev >/dev/null
  step ninja -C "$out/static" callback-config >/dev/null
  static_variant=(--program-static "$out/static/callback-config")
fi
step cmake -S bench -B "$out/tools" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
step ninja -C "$out/tools" >/dev/null
step cc -O2 -Wall -Wextra -Wpedantic -Wshadow -Werror -o "$out/floor" bench/floor.c

# ---- runs -----------------------------------------------------------------
step /usr/bin/python3 bench/read_bench.py --driver "$out/tools/load_config" \
  --work "$out/read" --out "$results/read.json"
# The generated files (over a GiB) are not kept; the next run makes them anew.
rm -rf "$out/read"
step "$out/tools/reader_bench" --benchmark_repetitions=5 \
  --benchmark_min_time=0.2 --benchmark_out="$results/reader.json" \
  --benchmark_out_format=json >/dev/null 2>&1
step /usr/bin/python3 bench/pty_bench.py --program "$out/callback-config" \
  "${static_variant[@]}" --floor "$out/floor" \
  --scratch "$out/pty" --rounds "${PTY_ROUNDS:-15}" \
  --start-rounds "${PTY_START_ROUNDS:-40}" --out "$results/pty.json"

/usr/bin/python3 bench/report.py --results "$results" --commands "$commands" \
  --load-at-start "$load_at_start" \
  --installed "$installed" --elapsed "$(($(date +%s) - began))" \
  --out bench/RESULTS.md
echo "bench: wrote bench/RESULTS.md" >&2
