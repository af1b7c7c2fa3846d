#!/usr/bin/env bash
# The built-in demo on a throw-away prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
export RINGVALE_PREFIX=${RINGVALE_PREFIX:-$(mktemp -d)}
echo "prefix: $RINGVALE_PREFIX"
if [[ -x $bin/reg ]]; then
  "$bin/reg" add 'HKLM\Software\Corvane\Tonesift' /v Threshold /t REG_DWORD /d 10 /f
  "$bin/reg" query 'HKLM\Software\Corvane\Tonesift'
fi
