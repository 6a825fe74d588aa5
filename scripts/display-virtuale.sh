# Sourced by the scripts that need a virtual X display: `avvia_display GEOMETRIA` starts Xvfb and
# openbox, exports DISPLAY and records the pids in `pids`, which `finisci` ends on exit.
pids=()
finisci() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap finisci EXIT

avvia_display() {
  local geometria=$1 pid_xvfb numero
  exec 3< <(Xvfb -displayfd 1 -screen 0 "$geometria" -nolisten tcp -noreset 2>/dev/null & echo "pid $!")
  read -r _ pid_xvfb <&3
  read -r numero <&3
  pids+=("$pid_xvfb")
  export DISPLAY=":$numero"
  openbox --sm-disable >/dev/null 2>&1 & pids+=($!)
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.05; done
  sleep 0.5
}

# Waits until the window manager manages at least `quante` windows.
aspetta_finestre() {
  local quante=$1
  until [ "$(xprop -root _NET_CLIENT_LIST 2>/dev/null | tr ',' '\n' | grep -c 0x)" -ge "$quante" ]; do sleep 0.05; done
  sleep 0.5
}
