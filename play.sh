#!/bin/sh
# Sets up what is missing, builds Coilrunner and starts it. The game runs in
# the folder play/ beside this script, which keeps its config.dat across
# rebuilds (also clean ones: only build/ is ever thrown away). Arguments go
# to the game (./play.sh --windowed). The build also makes what
# cmake --install needs, so that the game can be installed from it.
set -e
here=$(cd "$(dirname "$0")" && pwd)
sh "$here/tools/setup-deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The game, its samples, and what cmake --install copies besides.
cmake --build "$here/build" -j"$(nproc)" --target installable
mkdir -p "$here/play/sounds"
cp "$here/build/sounds/"*.wav "$here/play/sounds/"
# The program sits beside its data so that an allegro.cfg placed there is
# the one Allegro reads.
cp "$here/build/coilrunner" "$here/play/coilrunner"
cd "$here/play"
exec ./coilrunner "$@"
