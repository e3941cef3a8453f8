#!/usr/bin/env bash
# The fault walk: every SFTP request of a first and a second run failed once, in every way a store
# or a line fails (refused, answer lost, connection cut, answer late), each followed by a run
# without faults, and the cloud, the workstation and the user's installation checked after each
# (tests/fault_walk/walk.py says what). Prints a table; ends non-zero when a cell fails that
# tests/fault_walk/known-failures.txt does not list. Run as root on Debian 12.
#   scripts/fault-walk.sh                      the whole walk
#   scripts/fault-walk.sh --kinds lost,cut     some kinds only (denied failure nospace lost cut
#                                              late stale)
#   scripts/fault-walk.sh --paths two,killed   some paths only (first second two killed: a
#                                              first run, a second run, a second till started
#                                              at request N of the first, the first killed there)
#   scripts/fault-walk.sh --paths second --requests '*rename*'
#                                              some requests only: numbers (1-9,12) or globs over
#                                              the store's log line "N TYPE PATH"
#   scripts/fault-walk.sh --jobs 3             three cells side by side (they mostly wait)
#   scripts/fault-walk.sh --keep               keep every cell's folders (runs' output, trace)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=${KORVANT_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DKORVANT_DEPS_PREFIX="$(scripts/build-deps.sh linux)" >/dev/null
fi
cmake --build "$build" --target KorvantUploader Powershell >/dev/null
exec /usr/bin/python3 tests/fault_walk/walk.py --bin "$build/bin" --source . \
  --known tests/fault_walk/known-failures.txt "$@"
