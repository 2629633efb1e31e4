#!/bin/sh
# Builds a fuzzer (clang, ASan + UBSan + libFuzzer) in build/fuzz and runs
# it: "settings" fuzzes load, save and reload of config.dat, "replay" the
# reader and writer of replay files, "options" load, save and reload of
# options.cfg, "text" the drawable form of any text from a file and its
# breaking into lines.
#   sh tests/fuzz/run_fuzz.sh [SECONDS [JOBS [TARGET]]]
# SECONDS defaults to 60, JOBS (parallel fuzzing processes) to 1, TARGET to
# settings ("net" fuzzes the reader of the packets between machines, "host"
# a host under several hostile peers at once, "coord" the reader of the
# coordinator's and its relay's packets). The corpus grows in
# build/fuzz/corpus (corpus-replay for the replay reader) and is kept
# between runs; a finding is written to build/fuzz/findings/
# (findings-replay/) and makes the script fail. The last line gives the
# executions and the time.
set -e
here=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
jobs=${2:-1}
target=${3:-settings}
case $target in
  settings) corpus=corpus; findings_dir=findings; seeds=seeds ;;
  replay) corpus=corpus-replay; findings_dir=findings-replay; seeds=replay_seeds ;;
  options) corpus=corpus-options; findings_dir=findings-options; seeds=options_seeds ;;
  text) corpus=corpus-text; findings_dir=findings-text; seeds=text_seeds ;;
  net) corpus=corpus-net; findings_dir=findings-net; seeds=net_seeds ;;
  host) corpus=corpus-host; findings_dir=findings-host; seeds=host_seeds ;;
  coord) corpus=corpus-coord; findings_dir=findings-coord; seeds=coord_seeds ;;
  *) echo "unknown fuzz target: $target (settings, replay, options, text, net, host or coord)" >&2; exit 2 ;;
esac
fuzzer=$target
[ "$target" = net ] && fuzzer=net_packet
[ "$target" = host ] && fuzzer=net_host
[ "$target" = coord ] && fuzzer=coord_packet
build=${FUZZ_BUILD_DIR:-$here/build/fuzz}

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCOILRUNNER_FUZZ=ON -DCOILRUNNER_BENCH=OFF \
  >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_$fuzzer >/dev/null

mkdir -p "$build/$corpus" "$build/$findings_dir"
log="$build/fuzz-$target.log"
# No allocation may exceed what a 64 KiB file can hold (8 MiB is far above
# that), a single input may take 10 s at most, a process 1 GiB. An input
# that runs slow without reaching the time limit is only a busy machine, so
# slow units are not reported.
set -- -max_len=65536 -malloc_limit_mb=8 -rss_limit_mb=1024 -timeout=10 \
  -report_slow_units=100000 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/$findings_dir/" "$build/$corpus" "$build/tests/fuzz/$seeds"
if [ "$jobs" -gt 1 ]; then
  set -- -fork="$jobs" "$@"
fi
start=$(date +%s)
status=0
"$build/tests/fuzz/fuzz_$fuzzer" "$@" >"$log" 2>&1 || status=$?
elapsed=$(( $(date +%s) - start ))

# Executions: the final statistics of a single process, or the last progress
# line of the fork supervisor ("#N: cov: ...").
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
if [ -z "$runs" ]; then
  runs=$(sed -n 's/^#\([0-9][0-9]*\):* .*/\1/p' "$log" | tail -n 1)
fi
# Crashes, leaks, bad accesses and failed checks ("crash-", "leak-"),
# timeouts and over-large allocations or memory ("timeout-", "oom-").
findings=$(find "$build/$findings_dir" -type f \( -name 'crash-*' -o -name 'leak-*' \
  -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
echo "fuzz_$fuzzer: ${runs:-0} executions in ${elapsed} s on $jobs process(es)," \
  "$findings finding(s), corpus $(ls "$build/$corpus" | wc -l) inputs (log: $log)"
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  tail -n 40 "$log" >&2
  exit 1
fi
