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
# The game runs in play/, so the file of --replay FILE (or --replay=FILE)
# is made absolute first, from the folder the script was started in.
absolute() {
    case $1 in
        /*|'') printf '%s' "$1" ;;
        *) printf '%s/%s' "$(pwd)" "$1" ;;
    esac
}
after_replay=
for argument in "$@"; do
    shift
    if [ -n "$after_replay" ]; then
        argument=$(absolute "$argument")
        after_replay=
    else
        case $argument in
            --replay) after_replay=1 ;;
            --replay=*) argument=--replay=$(absolute "${argument#--replay=}") ;;
        esac
    fi
    set -- "$@" "$argument"
done
cd "$here/play"
exec ./coilrunner "$@"
