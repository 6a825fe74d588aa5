#!/usr/bin/env bash
# Drives the helper through a short session on a virtual X display: Xvfb with openbox, an xterm
# and xlogo. Prints every request with its reply (picture data shortened) and writes the two
# captures of the terminal to JPEG files.
set -euo pipefail
eseguibile=$(realpath "${1:-build/controllo}")
cartella=${FOTO_X11:-$(dirname "$eseguibile")}
for programma in Xvfb openbox xterm xlogo; do
  command -v "$programma" >/dev/null || { echo "Manca $programma: esegui scripts/dipendenze.sh"; exit 1; }
done

source "$(dirname "$0")/display-virtuale.sh"
avvia_display 1280x800x24
xterm -T terminale -geometry 70x16+30+30 >/dev/null 2>&1 & pids+=($!)
xlogo -geometry 260x260+620+140 >/dev/null 2>&1 & pids+=($!)
aspetta_finestre 2

source "$(dirname "$0")/sessione-demo.sh"
avvia_helper
pids+=("$HELPER_PID")

echo "Display virtuale $DISPLAY con openbox, xterm e xlogo"
echo
sessione "$cartella/demo-x11" '"programma":"linux:exec:/usr/bin/xterm","consentiti":["linux:exec:/usr/bin/xterm"]'
