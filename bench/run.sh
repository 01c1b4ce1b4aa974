#!/usr/bin/env bash
# Benchmarks of the editor: reading long files against cat, the reading core
# alone, --get and --set against cat and sed -i, and start, paint, keys and
# quit in a pseudo-terminal side by side with a minimal C program
# (bench/floor.c) and dialog. Builds what it needs and writes its results
# and the report, RESULTS.md, under build-bench/.
# `make bench` runs it; `make bench-results` also copies the report over
# bench/RESULTS.md; `make test` never runs it.
#
# The Debian packages it needs are the "build" and "bench" lines of
# tools/packages.txt; tools/need-packages installs the missing ones.
#
# PTY_ROUNDS (default 15) and PTY_START_ROUNDS (default 40) set the rounds
# of the terminal benchmark: whole runs, and the start alone.
set -euo pipefail

cd "$(dirname "$0")/.."
tools/need-packages bench
began=$(date +%s)
load_at_start=$(cat /proc/loadavg)
out=build-bench
results=$out/results
mkdir -p "$results"
commands=$results/commands.txt
: >"$commands"

# Runs a command and notes it, quoted so that it can be run again as is.
step() {
  printf '%q ' "$@" | sed 's/ $//' >>"$commands"
  printf '\n' >>"$commands"
  "$@"
}

# ---- builds ---------------------------------------------------------------
step cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -Wno-dev >/dev/null
step ninja -C "$out" callback-config >/dev/null
step cmake -S bench -B "$out/tools" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
step ninja -C "$out/tools" >/dev/null
step cc -O2 -Wall -Wextra -Wpedantic -Wshadow -Werror -Itests/unit \
  -o "$out/floor" bench/floor.c

# ---- runs -----------------------------------------------------------------
step /usr/bin/python3 bench/read_bench.py --driver "$out/tools/load_config" \
  --work "$out/read" --out "$results/read.json"
# The generated files (over a GiB) are not kept; the next run makes them anew.
rm -rf "$out/read"
step "$out/tools/reader_bench" --benchmark_repetitions=5 \
  --benchmark_min_time=0.2 --benchmark_out="$results/reader.json" \
  --benchmark_out_format=json >/dev/null 2>&1
step /usr/bin/python3 bench/settings_bench.py --program "$out/callback-config" \
  --work "$out/settings" --out "$results/settings.json"
step /usr/bin/python3 bench/pty_bench.py --program "$out/callback-config" \
  --floor "$out/floor" --scratch "$out/pty" --rounds "${PTY_ROUNDS:-15}" \
  --start-rounds "${PTY_START_ROUNDS:-40}" --out "$results/pty.json"

/usr/bin/python3 bench/report.py --results "$results" --commands "$commands" \
  --load-at-start "$load_at_start" --elapsed "$(($(date +%s) - began))" \
  --out "$out/RESULTS.md"
echo "bench: wrote $out/RESULTS.md" >&2
