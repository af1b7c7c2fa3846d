#!/usr/bin/env bash
# run-scenario.sh SCENARIO: plays one scenario against the whole system, in a prefix and a
# session of its own. The client simulator replays SCENARIO as the session's VoIP client; the
# dialer starts (and finds that client already running); when the replay has ended, the dialer
# is ended through its Exit command.
#
# Passes (exit 0) when every line of the scenario held and the dialer ended normally (0). On a
# failure it prints what the simulator and the dialer wrote.
#
# Programs come from RV_BIN_DIR (default build/bin).
set -uo pipefail
if (($# != 1)); then
  echo "usage: run-scenario.sh SCENARIO" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
rv_bin=$(cd "${RV_BIN_DIR:-$root/build/bin}" && pwd)
scenario=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$root/scripts/session.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/rv-e2e-XXXXXX")
sim_pid='' dialer_pid=''
cleanup() {
  for pid in $sim_pid $dialer_pid; do
    if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null; fi
  done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

show() {
  echo "---- skype-sim"
  cat "$work/sim.out"
  echo "---- HalvicRingvale"
  cat "$work/dialer.out" 2>/dev/null
  echo "----"
}

if ! rv_fresh_system "$work" >"$work/setup.out" 2>&1; then
  echo "FAIL: the prefix could not be readied"
  cat "$work/setup.out"
  exit 1
fi
cd "$work"
touch "$work/sim.out" "$work/dialer.out"

"$rv_bin/skype-sim" --replay "$scenario" >"$work/sim.out" 2>&1 &
sim_pid=$!
if ! rv_wait_for_line "$work/sim.out" '^READY ' 20 "$sim_pid" >/dev/null; then
  echo "FAIL: skype-sim did not become ready"
  show
  exit 1
fi

"$rv_bin/HalvicRingvale" >"$work/dialer.out" 2>&1 &
dialer_pid=$!

replay=0
wait "$sim_pid" || replay=$?
sim_pid=''

# What the dialer shows when a line did not hold, before it goes.
if ((replay != 0)) && hwnd=$(rv_dialer_window) && [[ -n $hwnd ]]; then
  for id in 1005 1004 1015 1000; do
    echo "control $id: \"$(rv_control_text "$hwnd" "$id")\""
  done >>"$work/dialer.out"
fi

dialer=0
if kill -0 "$dialer_pid" 2>/dev/null; then
  rv_end_dialer "$dialer_pid" 20 || dialer=$?
else
  wait "$dialer_pid" || dialer=$?
  echo "the dialer had ended before the replay did (exit code $dialer)" >>"$work/dialer.out"
  ((dialer == 0)) && dialer=1
fi
dialer_pid=''

if ((replay != 0 || dialer != 0)); then
  echo "FAIL: $(basename "$scenario"): replay exit code $replay, dialer exit code $dialer"
  show
  exit 1
fi
echo "PASS: $(basename "$scenario"): $(grep -m1 '^replay:' "$work/sim.out")"
