#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole system (scripts/demo.sh): at a terminal
# you dial on a simulated telephone; from a pipe or in CI it plays its built-in demo call.
# With RV_BIN set, the programs of that folder run as they are, without a build.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${RV_BIN:-} ]]; then
  scripts/setup.sh
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)"
fi
exec scripts/demo.sh "$@"
