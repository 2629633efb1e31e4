#!/bin/sh
# Static analysis of the program's own sources (not the tests, whose test
# macros it cannot parse) with cppcheck's warning, performance and
# portability checks. A false alarm is silenced where it stands, with
# "cppcheck-suppress <id>" and a comment saying why. Exits non-zero on any
# finding. Needs a build folder configured with compile commands (argument 1,
# default build/).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
cd "$here"
cppcheck --project="$build/compile_commands.json" \
    --enable=warning,performance,portability --inline-suppr \
    --library="$here/tools/allegro.cfg" \
    --suppress=missingIncludeSystem --error-exitcode=1 -q \
    -i "$build" -i "$here/tests" -i "$here/bench"
echo "cppcheck: no findings"
