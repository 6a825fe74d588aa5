# Sourced by the scripts that need a headless sway: `avvia_sway LARGHEZZAxALTEZZA` starts sway as
# the unprivileged user nobody, with a runtime folder of its own under /tmp that `finisci_sway`
# removes on exit, and exports WAYLAND_DISPLAY, XDG_RUNTIME_DIR, SWAYSOCK and DISPLAY (its
# XWayland). `in_sway PROGRAMMA…` starts a program as that user on the session, in the
# background, and records its pid.
pids_sway=()
finisci_sway() {
  for p in "${pids_sway[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${cartella_sway:-}" ] && rm -rf "$cartella_sway"
}
trap finisci_sway EXIT

# The program replaces the subshell, so that the pid recorded is the program's own. nobody's
# login shell is nologin: a terminal started without a SHELL to run would end at once, and so
# would foot in a working folder nobody may enter (a checkout under /root).
in_sway() {
  (exec setpriv --reuid=nobody --regid=nogroup --clear-groups env --chdir="$cartella_sway" HOME="$cartella_sway" SHELL=/bin/sh \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$cartella_sway/nessun-bus" NO_AT_BRIDGE=1 "$@" >/dev/null 2>&1) &
  pids_sway+=($!)
}

avvia_sway() {
  local risoluzione=$1
  cartella_sway=$(mktemp -d /tmp/controllo-sway.XXXXXX)
  chown nobody:nogroup "$cartella_sway"
  chmod 700 "$cartella_sway"
  printf 'output HEADLESS-1 resolution %s position 0 0\nxwayland enable\n' "$risoluzione" >"$cartella_sway/config"
  chown nobody:nogroup "$cartella_sway/config"
  export XDG_RUNTIME_DIR=$cartella_sway
  unset WAYLAND_DISPLAY DISPLAY SWAYSOCK
  in_sway env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$cartella_sway/config"
  local i
  for i in $(seq 100); do
    SWAYSOCK=$(ls "$cartella_sway"/sway-ipc.*.sock 2>/dev/null | head -1 || true)
    [ -n "$SWAYSOCK" ] && break
    sleep 0.05
  done
  [ -n "$SWAYSOCK" ] || { echo "sway non è partito entro 5 secondi"; exit 1; }
  export SWAYSOCK
  WAYLAND_DISPLAY=$(basename "$(ls "$cartella_sway"/wayland-* | grep -v lock | head -1)")
  export WAYLAND_DISPLAY
  swaymsg -q exec "echo \$DISPLAY > $cartella_sway/display"
  for i in $(seq 100); do [ -s "$cartella_sway/display" ] && break; sleep 0.05; done
  DISPLAY=$(cat "$cartella_sway/display")
  export DISPLAY
}

# Waits until sway shows at least `quante` toplevels, for 10 seconds at most.
aspetta_toplevel() {
  local quante=$1 i
  for i in $(seq 200); do
    if [ "$(swaymsg -t get_tree | grep -c '"pid"')" -ge "$quante" ]; then
      sleep 0.3
      return 0
    fi
    sleep 0.05
  done
  echo "sway non mostra $quante finestre entro 10 secondi"
  exit 1
}
