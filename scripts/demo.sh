#!/usr/bin/env bash
# The built-in demo on a throw-away prefix: a telephone dials a number, the key-tone filter
# hears it, and the command it would hand to the dialer is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${RV_BIN:-build/bin}
export RINGVALE_PREFIX=${RINGVALE_PREFIX:-$(mktemp -d)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

keys=${1:-h4930123456#*#}
echo "== The telephone: handset lifted, keys $keys pressed"
"$bin/phone-sim" wav "$work/line.wav" "$keys"
echo "== What the key-tone filter reports, event by event (tick in ms, event, argument)"
"$bin/tonesift-decode" --events "$work/line.wav"
echo "== The stored filter threshold in the registry of the demo prefix ($RINGVALE_PREFIX)"
"$bin/reg" add 'HKLM\Software\Corvane\Tonesift' /v Threshold /t REG_DWORD /d 10 /f >/dev/null
"$bin/reg" query 'HKLM\Software\Corvane\Tonesift'
echo "== The key-tone filter control registered the Windows way, and its class in the registry"
"$bin/regsvr32" /s "$bin/Tonesift.ocx"
"$bin/reg" query 'HKCR\CLSID\{C8492253-8996-4C23-BB14-011EE268A0C0}' /s
