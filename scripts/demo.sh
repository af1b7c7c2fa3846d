#!/usr/bin/env bash
# The whole system on a throw-away prefix and session: a prefix with everything registered and
# tuned, the client simulator as the session's VoIP client, the dialer, and the telephone
# simulator on the virtual cable.
#
#   demo.sh            in a terminal: you are at the telephone (type "help");
#                      otherwise (a pipe, CI): the built-in demo, one outgoing call and its
#                      hang-up, then the end; exit 0 when it all went as it should
#   demo.sh --demo     the built-in demo, also in a terminal
#
# Ctrl+C (or "quit", or the end of input) ends everything through the dialer's own Exit.
# Programs come from RV_BIN (default build/bin).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rv_bin=$(cd "${RV_BIN:-$root/build/bin}" && pwd)
source "$root/scripts/session.sh"

mode=interactive
if [[ ${1:-} == --demo || ! -t 0 ]]; then mode=demo; fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ringvale-XXXXXX")
sim_pid='' dialer_pid='' phone_pid='' watch_pid='' traffic_pid=''
ended=0
finish() {
  ((ended)) && return
  ended=1
  local code=0
  for pid in $watch_pid $traffic_pid; do kill "$pid" 2>/dev/null; done
  if [[ -n $dialer_pid ]] && kill -0 "$dialer_pid" 2>/dev/null; then
    echo "== Exit through the dialer's menu (File / Exit)"
    rv_end_dialer "$dialer_pid" 20 || code=$?
    echo "   the dialer ended with exit code $code"
  fi
  exec 3>&-  # the telephone's keypad: phone-sim ends with its input
  [[ -n $sim_pid ]] && "$rv_bin/skype-sim" send quit >/dev/null 2>&1
  local end=$((SECONDS + 5))
  for pid in $phone_pid $sim_pid; do
    while kill -0 "$pid" 2>/dev/null && ((SECONDS <= end)); do sleep 0.05; done
    kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$work"
  return "$code"
}
trap 'finish; exit 130' INT TERM
trap finish EXIT

fail() {
  echo "demo: $*" >&2
  if [[ -s $work/dialer.out ]]; then
    echo "---- the dialer wrote:" >&2
    cat "$work/dialer.out" >&2
  fi
  exit 1
}

# ---- start-up ---------------------------------------------------------------------------------
echo "== A fresh prefix with the controls registered and the tuning done: $work/prefix"
rv_fresh_system "$work" || fail "the prefix could not be readied"
cd "$work"
"$rv_bin/skype-sim" --no-stdin >sim.out 2>&1 &
sim_pid=$!
rv_wait_for_line sim.out '^READY ' 20 "$sim_pid" >/dev/null || fail "the client simulator did not start"
echo "== The VoIP client (simulated) runs; starting the dialer (it tests the cable first)"
"$rv_bin/HalvicRingvale" >dialer.out 2>&1 &
dialer_pid=$!
rv_wait_for_line sim.out '<- GET CURRENTUSERHANDLE' 60 "$dialer_pid" >/dev/null ||
  fail "the dialer did not attach to the client"
dialog=$(rv_wait_dialer_window 10 "$dialer_pid") || fail "the dialer's window is not there"

# The four displays of the dialer, one line.
displays() {
  printf 'Skype status "%s" | call status "%s" | dialled number "%s"' \
    "$(rv_control_text "$dialog" 1005)" "$(rv_control_text "$dialog" 1004)" "$(rv_control_text "$dialog" 1015)"
}
log_tail() { rv_control_text "$dialog" 1000 | tail -c "${1:-160}"; }
echo "   dialer: $(displays)"

# ---- the built-in demo ------------------------------------------------------------------------
if [[ $mode == demo ]]; then
  # wait_traffic REGEX: until the client's output has a matching line; prints it.
  wait_traffic() { rv_wait_for_line sim.out "$1" 10 "$sim_pid"; }
  echo "== The telephone: handset lifted, 4930123456# pressed"
  "$rv_bin/phone-sim" press h4930123456# >/dev/null || fail "the telephone could not press its keys"
  got=$(wait_traffic '^<- CALL ') || fail "no CALL command reached the client"
  echo "   client got:  ${got#<- }"
  wait_traffic '^-> CALL [0-9]+ STATUS INPROGRESS' >/dev/null || fail "the call was not answered"
  echo "   client says: ROUTING, RINGING, INPROGRESS (the far end answered)"
  sleep 0.3
  echo "   dialer: $(displays)"
  echo "   activity log: ...$(log_tail)"
  echo "== The telephone: *# (hang up)"
  "$rv_bin/phone-sim" press '*#' >/dev/null || fail "the telephone could not press its keys"
  got=$(wait_traffic '^<- SET CALL [0-9]+ STATUS FINISHED') || fail "the call was not ended"
  echo "   client got:  ${got#<- }"
  if "$rv_bin/phone-sim" expect dial --within 5000 >/dev/null; then
    echo "   handset hears: dial tone"
  else
    fail "the handset did not get the dial tone back"
  fi
  echo "   dialer: $(displays)"
  code=0
  finish || code=$?
  ((code == 0)) || fail "the dialer ended with exit code $code"
  echo "== Demo done"
  exit 0
fi

# ---- at the telephone -------------------------------------------------------------------------
cat <<'EOF'

You are at the telephone. Type keys and Enter to press them (0-9 * # A-D; h lifts the handset):
  4930123456#     call that number          *#    hang up (ends any call)
  a digit         answers a ringing call    *2    rejects it
Ask the far end (the simulated client):
  incoming [p2p|pstn] [FROM]   a call comes in       hangup   the far end hangs up
  busy NUMBER                  calls to +NUMBER get the busy signal
Other: show (the dialer's displays and log), help, quit. Ctrl+C ends everything.

EOF

# The telephone: phone-sim reads its keys from a pipe this script writes; what the handset
# hears is printed as it changes.
mkfifo keypad
"$rv_bin/phone-sim" <keypad > >(while read -r _ name; do echo "   handset hears: $name"; done) 2>phone.err &
phone_pid=$!
exec 3>keypad

# What the client gets and sends, as it happens.
tail -n 0 -f sim.out | sed -u -n -e 's/^<- /   client got:  /p' -e 's/^-> /   client says: /p' &
traffic_pid=$!

# The dialer's displays whenever they change, and what its activity log gains. The log keeps
# only its newest 512 characters, so what is new is what follows the end of the old text.
(
  last='' last_log=$(rv_control_text "$dialog" 1000)
  while kill -0 "$dialer_pid" 2>/dev/null; do
    now=$(displays)
    if [[ $now != "$last" ]]; then
      echo "   dialer: $now"
      last=$now
    fi
    log=$(rv_control_text "$dialog" 1000)
    if [[ $log != "$last_log" ]]; then
      tail=${last_log: -48}
      added=${log##*"$tail"}
      [[ -z $tail || $added == "$log" ]] && added=$log  # started afresh
      [[ -n $added ]] && echo "   dialer log: $added"
      last_log=$log
    fi
    sleep 0.4
  done
  echo "   the dialer has ended"
) &
watch_pid=$!

while read -r -e line; do
  read -r -a words <<<"$line"
  ((${#words[@]})) || continue
  case ${words[0]} in
    quit | exit) break ;;
    help) echo "keys: 0-9 * # A-D h | incoming [p2p|pstn] [FROM] | hangup | busy NUMBER | show | quit" ;;
    show)
      echo "   dialer: $(displays)"
      echo "   activity log: ...$(log_tail 300)"
      ;;
    incoming)
      kind=${words[1]:-p2p}
      "$rv_bin/skype-sim" send incoming "$kind" "${words[2]:-alice.smith}" || echo "   (the client refused)"
      ;;
    hangup) "$rv_bin/skype-sim" send hangup || echo "   (no call to hang up)" ;;
    busy)
      target=${words[1]:-}
      [[ $target == +* ]] || target="+$target"
      "$rv_bin/skype-sim" send busy "$target" && echo "   calls to $target now get the busy signal"
      ;;
    *)
      if [[ $line =~ ^[0-9*#A-Dhp,]+$ ]]; then
        echo "$line" >&3
      else
        echo "   (not understood; type help)"
      fi
      ;;
  esac
  if ! kill -0 "$dialer_pid" 2>/dev/null; then
    echo "   the dialer has ended"
    break
  fi
done
exit 0
