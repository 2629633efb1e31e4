#!/bin/sh
# Builds Coilrunner in release mode into build-bench/ and measures it on the
# real program under a private Xvfb: idle processor time in every waiting
# state, steps per second against the tick rate, the processor time of a
# round, start-up time, peak memory and the step benchmarks. Prints one table
# (and leaves the raw figures in build-bench/perf.json).
set -e
here=$(cd "$(dirname "$0")" && pwd)
build="$here/build-bench"
sh "$here/tools/setup-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
jobs=$(nproc)
cmake --build "$build" -j"$jobs" --target coilrunner sounds tick_rate idle_floor input_latency x_key_floor key_to_screen turn_to_screen key_echo \
    >/dev/null
# The step benchmarks are built when their sources are there.
for src in "$here"/bench/bench_*.cpp; do
    [ -e "$src" ] || continue
    cmake --build "$build" -j"$jobs" --target "$(basename "$src" .cpp)" >/dev/null
done
exec python3 "$here/bench/perf_report.py" --build "$build" \
    --json "$build/perf.json" "$@"
