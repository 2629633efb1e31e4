#!/bin/sh
# Sets up what is missing, builds everything and runs every test.
set -e
here=$(cd "$(dirname "$0")" && pwd)
sh "$here/tools/setup-deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$(nproc)"
cd "$here/build"
ctest --output-on-failure -j"$(nproc)"
