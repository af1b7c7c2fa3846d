#!/usr/bin/env bash
# Installs what is missing, builds, and runs what the system can do on its built-in demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
exec scripts/demo.sh
