#!/bin/sh
# Sets up what is missing, builds everything (warnings are errors), runs the
# static analysis and every test: the whole suite, a minute of fuzzing of the
# settings file, 20 seconds each of the replay reader and the options file,
# 10 of the packet reader, 5 of the drawable text of names, and the unit
# tests again built with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer.
set -e
here=$(cd "$(dirname "$0")" && pwd)
sh "$here/tools/setup-deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCOILRUNNER_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$here/build" -j"$(nproc)"
sh "$here/tools/static_check.sh" "$here/build"
# Every test but the end-to-end ones runs once: the unit tests, the rounds
# across machines on loopback and anything else; one failure fails the suite.
(cd "$here/build" && ctest -LE e2e --output-on-failure -j"$(nproc)")
# The end-to-end tests drive real windows and read the screen in time; on a
# machine busy with other work one may miss its moment, so a failed one of
# these is run once more, and only a second failure fails the suite.
(cd "$here/build" && ctest -L e2e --output-on-failure -j"$(nproc)" --repeat until-pass:2)

# Load, save and reload of any config.dat (clang's libFuzzer, in build/fuzz).
sh "$here/tests/fuzz/run_fuzz.sh" 60
# Reading any bytes as a replay file, briefly.
sh "$here/tests/fuzz/run_fuzz.sh" 20 1 replay
# Load, save and reload of any options.cfg, briefly.
sh "$here/tests/fuzz/run_fuzz.sh" 20 1 options
# Any bytes of a name made drawable and broken into lines, a few seconds.
sh "$here/tests/fuzz/run_fuzz.sh" 5 1 text
# Reading any bytes as a packet from another machine, briefly.
sh "$here/tests/fuzz/run_fuzz.sh" 10 1 net
# A host under several hostile peers at once, briefly.
sh "$here/tests/fuzz/run_fuzz.sh" 10 1 host
# Reading any bytes as a coordinator's or its relay's packet, briefly.
sh "$here/tests/fuzz/run_fuzz.sh" 5 1 coord

# Every unit test with the sanitizers; a leak, a bad access or undefined
# behaviour fails the test that caused it.
cmake -S "$here" -B "$here/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCOILRUNNER_SANITIZE=ON -DCOILRUNNER_BENCH=OFF >/dev/null
cmake --build "$here/build/asan" -j"$(nproc)"
cd "$here/build/asan"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L unit --output-on-failure -j"$(nproc)"
