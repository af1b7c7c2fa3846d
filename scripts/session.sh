# Sourced by the scripts that run the whole system: a throw-away prefix and session, and the
# steps every run shares (start the client, start the dialer, end the dialer through its Exit).
#
# Needs: rv_bin (the folder of the programs) set before sourcing.

# rv_fresh_system WORKDIR: a prefix with everything registered and tuned, and a session of its
# own, both below WORKDIR; exported for every program started afterwards.
rv_fresh_system() {
  local work=$1
  mkdir -p "$work/prefix" "$work/session"
  chmod 700 "$work/session"
  export RINGVALE_PREFIX=$work/prefix RINGVALE_SESSION=$work/session
  unset RINGVALE_AUDIO_IN RINGVALE_AUDIO_OUT
  RV_BIN=$rv_bin "$(dirname "${BASH_SOURCE[0]}")/make-prefix.sh" "$RINGVALE_PREFIX"
}

# rv_wait_for_line FILE REGEX SECONDS [PID]: waits until a line of FILE matches REGEX (prints
# it); fails when SECONDS pass first or PID (when given) ends.
rv_wait_for_line() {
  local file=$1 regex=$2 seconds=$3 pid=${4:-} line
  local end=$((SECONDS + seconds))
  while ((SECONDS <= end)); do
    if line=$(grep -E -m1 -- "$regex" "$file" 2>/dev/null); then
      printf '%s\n' "$line"
      return 0
    fi
    if [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    sleep 0.05
  done
  return 1
}

# rv_dialer_window: the handle of the dialer's main dialog (class #32770, caption starting
# with "Halvic@Ringvale"), empty when there is none.
rv_dialer_window() {
  "$rv_bin/winctl" list 2>/dev/null |
    awk -F'\t' '$4 == "#32770" && ($5 == "Halvic@Ringvale" || index($5, "Halvic@Ringvale ") == 1) { print $1; exit }'
}

# rv_wait_dialer_window SECONDS [PID]: waits for the main dialog and prints its handle.
rv_wait_dialer_window() {
  local seconds=$1 pid=${2:-} hwnd
  local end=$((SECONDS + seconds))
  while ((SECONDS <= end)); do
    hwnd=$(rv_dialer_window)
    if [[ -n $hwnd ]]; then
      printf '%s\n' "$hwnd"
      return 0
    fi
    if [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  return 1
}

# rv_control_text HWND ID: the text of control ID of the window (one line, as winctl gives it).
rv_control_text() {
  "$rv_bin/winctl" text "$1" "$2" 2>/dev/null | sed -n 's/^text: //p' | head -n1
}

# rv_end_dialer PID SECONDS: ends the dialer through its Exit command (WM_COMMAND 1) and waits
# for it; prints nothing, returns the dialer's exit code (124 when it did not end in time, and
# it is then killed).
rv_end_dialer() {
  local pid=$1 seconds=$2 hwnd code
  hwnd=$(rv_dialer_window)
  if [[ -n $hwnd ]]; then
    "$rv_bin/winctl" command "$hwnd" 1 >/dev/null 2>&1 || true
  fi
  local end=$((SECONDS + seconds))
  while kill -0 "$pid" 2>/dev/null && ((SECONDS <= end)); do sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 124
  fi
  code=0
  wait "$pid" 2>/dev/null || code=$?
  return "$code"
}
