#!/usr/bin/env bash
# Drives the helper through a short session on a headless sway run as the user nobody: foot and
# an XWayland xterm. Prints every request with its reply (picture data shortened) and writes the
# two captures of the terminal to JPEG files.
set -euo pipefail
eseguibile=$(realpath "${1:-build/controllo}")
cartella=${FOTO_WAYLAND:-$(dirname "$eseguibile")}
for programma in sway swaymsg foot xterm Xwayland setpriv; do
  command -v "$programma" >/dev/null || { echo "Manca $programma: esegui scripts/dipendenze.sh"; exit 1; }
done

source "$(dirname "$0")/sway-virtuale.sh"
avvia_sway 1280x800
in_sway foot -T terminale
in_sway xterm -T xterm
aspetta_toplevel 2

source "$(dirname "$0")/sessione-demo.sh"
avvia_helper
pids_sway+=("$HELPER_PID")

echo "sway headless ($WAYLAND_DISPLAY) con foot e uno xterm su XWayland ($DISPLAY)"
echo
sessione "$cartella/demo-wayland" '"programma":"linux:exec:/usr/bin/foot","consentiti":["linux:exec:/usr/bin/foot"]'
