#!/usr/bin/env bash
# make-prefix.sh PREFIX: readies a prefix to run the dialer in, as an installation would leave
# it: the three controls registered, the VoIP client's path (the simulated client) stored, and
# the phone keys tuning marked as done so that the dialer starts without asking for it.
#
# Programs come from RV_BIN (default build/bin). The prefix folder is created when missing;
# running it again on the same prefix changes nothing.
set -euo pipefail
if (($# != 1)); then
  echo "usage: make-prefix.sh PREFIX" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${RV_BIN:-$root/build/bin}" && pwd)
mkdir -p "$1"
export RINGVALE_PREFIX
RINGVALE_PREFIX=$(cd "$1" && pwd)

for module in Tonesift.ocx Gainlock.ocx AddressBook.ocx; do
  if ! "$bin/regsvr32" /s "$bin/$module"; then
    echo "make-prefix: cannot register $bin/$module" >&2
    exit 1
  fi
done
"$bin/reg" add 'HKLM\Software\Skype\Phone' /v SkypePath /t REG_SZ /d "$bin/skype-sim" /f >/dev/null
# Bit value 4 of the tuning result: the phone keys were tuned.
"$bin/reg" add 'HKLM\Software\Corvane\Tuning' /v PassedSteps /t REG_SZ /d 4 /f >/dev/null
