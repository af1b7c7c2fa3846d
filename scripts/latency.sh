#!/usr/bin/env bash
# latency.sh [CALLS]: how fast a dialled number becomes a call. Places CALLS outgoing calls
# (100 unless given) through the whole chain, in a throw-away prefix and session: the telephone
# simulator presses 4930123456# into the virtual cable, the key-tone filter in the dialer hears
# it, and the dialer hands "CALL +4930123456" to the client simulator. Each call is ended with
# *# before the next.
#
# For each call it prints the time from the end of the "#" tone at the telephone to the moment
# the CALL command reached the client, then the median and the worst; the same from the start
# of the "#" tone beside it. Both ends read the same system tick count (phone-sim press --mark:
# when the tone's samples went into the cable; skype-sim --stamp: when the command arrived).
# The filter reports a key while its tone still sounds, so a command can arrive before the
# tone has ended: such times are negative.
#
# Programs come from RV_BIN (default build/bin). PHONE_KEY_STYLE passes key options to
# phone-sim (default "--on 100 --off 150").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rv_bin=$(cd "${RV_BIN:-$root/build/bin}" && pwd)
calls=${1:-100}
style=${PHONE_KEY_STYLE:---on 100 --off 150}
source "$root/scripts/session.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/rv-latency-XXXXXX")
sim_pid='' dialer_pid=''
cleanup() {
  if [[ -n $dialer_pid ]] && kill -0 "$dialer_pid" 2>/dev/null; then rv_end_dialer "$dialer_pid" 20 || true; fi
  if [[ -n $sim_pid ]] && kill -0 "$sim_pid" 2>/dev/null; then kill "$sim_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

rv_fresh_system "$work"
cd "$work"
"$rv_bin/skype-sim" --no-stdin --stamp --ring-delay 50 --answer-delay 100 >sim.out 2>&1 &
sim_pid=$!
rv_wait_for_line sim.out '^READY ' 20 "$sim_pid" >/dev/null || { echo "latency: skype-sim did not start" >&2; exit 1; }
"$rv_bin/HalvicRingvale" >dialer.out 2>&1 &
dialer_pid=$!
# Running and attached once it has asked for the user's name.
if ! rv_wait_for_line sim.out '<- GET CURRENTUSERHANDLE' 60 "$dialer_pid" >/dev/null; then
  echo "latency: the dialer did not attach to the client" >&2
  cat dialer.out >&2
  exit 1
fi

# count_lines REGEX: how many lines of the client's output match.
count_lines() { grep -c -E -- "$1" sim.out || true; }
# wait_count REGEX N SECONDS: until at least N lines match.
wait_count() {
  local end=$((SECONDS + $3))
  while (($(count_lines "$1") < $2)); do
    ((SECONDS <= end)) || return 1
    sleep 0.02
  done
}

results=$work/results
: >"$results"
placed=0 missed=0
# hang_up ID: *# until the client is asked to end call ID (a key may go unheard).
hang_up() {
  local try
  for try in 1 2 3; do
    # shellcheck disable=SC2086
    "$rv_bin/phone-sim" press '*#' $style >/dev/null
    wait_count "<- SET CALL $1 STATUS FINISHED" 1 5 && return 0
  done
  return 1
}
echo "call  ms from the end of \"#\" to CALL at the client   (from its start)"
for ((i = 1; i <= calls; i++)); do
  # shellcheck disable=SC2086
  "$rv_bin/phone-sim" press 4930123456# $style --mark >press.out
  hash_start=$(awk '$1 == "#" { print $2 }' press.out)
  hash_end=$(awk '$1 == "#" { print $3 }' press.out)
  if ! wait_count '<- CALL ' $((placed + 1)) 10; then
    # The "#" (or every key) went unheard: clear what the dialer collected and go on.
    printf '%4d  no call (a key went unheard)\n' "$i"
    missed=$((missed + 1))
    "$rv_bin/phone-sim" press '*#' >/dev/null
    sleep 1
    continue
  fi
  placed=$((placed + 1))
  id=$((76 + placed))
  line=$(grep -E -- '<- CALL ' sim.out | sed -n "${placed}p")
  arrived=${line%% *}
  if [[ $line == *"<- CALL +4930123456" ]]; then
    ms=$((arrived - hash_end))
    printf '%4d  %5d   (%d)\n' "$i" "$ms" "$((arrived - hash_start))"
    echo "$ms $((arrived - hash_start))" >>"$results"
  else
    printf '%4d  wrong number: %s (a key went unheard)\n' "$i" "${line#*<- }"
    missed=$((missed + 1))
  fi
  # The call is up before it is ended, so that *# has a call to end.
  wait_count "-> CALL $id STATUS INPROGRESS" 1 10 || { echo "latency: call $id was not answered" >&2; exit 1; }
  hang_up "$id" || { echo "latency: *# did not end call $id" >&2; tail -n 20 sim.out >&2; exit 1; }
  wait_count "-> CALL $id STATUS FINISHED" 1 10 || true
done

# summary COLUMN WHAT
summary() {
  cut -d' ' -f"$1" "$results" | sort -n | awk -v what="$2" '
    { v[NR] = $1 }
    END {
      median = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%d calls, from the %s of the \"#\" tone: median %s ms, worst %d ms, best %d ms\n", NR, what, median, v[NR], v[1]
    }'
}
summary 1 end
summary 2 start
((missed == 0)) || echo "$missed of $calls calls were not placed as dialled (a key went unheard)"
