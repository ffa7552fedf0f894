#!/usr/bin/env bash
# The main job: builds the project, then the stand-in host loads the plug-in
# and runs it end to end against the stand-in server on its demo database.
# The build's progress goes to stderr, so that stdout holds the run's result.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ ! -f build/release/build.ninja ]; then
  echo "Preparando la compilación en build/release (la primera vez tarda unos minutos)..." >&2
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "Compilando el programa..." >&2
cmake --build build/release -j "$(nproc)" --target quillon-host-app >&2
exec build/release/hostapp/quillon-host-app "$@"
