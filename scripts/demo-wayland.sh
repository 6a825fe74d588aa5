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

terminale='"programma":"linux:exec:/usr/bin/foot","consentiti":["linux:exec:/usr/bin/foot"]'
coproc HELPER { "$eseguibile" 2>/dev/null; }
pids_sway+=("$HELPER_PID")
numeroFoto=0

chiedi() {
  printf '%s\n' "$1" >&"${HELPER[1]}"
  local risposta immagine
  IFS= read -r risposta <&"${HELPER[0]}"
  immagine=$(sed -n 's/.*"immagine":"\([^"]*\)".*/\1/p' <<<"$risposta")
  if [ -n "$immagine" ]; then
    numeroFoto=$((numeroFoto + 1))
    base64 -d <<<"$immagine" >"$cartella/demo-wayland-$numeroFoto.jpg"
    risposta=$(sed 's/"immagine":"\([^"]\{24\}\)[^"]*"/"immagine":"\1…"/' <<<"$risposta")
  fi
  printf '> %s\n< %s\n\n' "$1" "$risposta"
}

echo "sway headless ($WAYLAND_DISPLAY) con foot e uno xterm su XWayland ($DISPLAY)"
echo
chiedi '{"richiesta":"1","comando":"programmi"}'
chiedi '{"richiesta":"2","comando":"finestre"}'
chiedi '{"richiesta":"3","comando":"cattura",'"$terminale"',"segnoX":500,"segnoY":500}'
chiedi '{"richiesta":"4","comando":"mouse","azione":"clic",'"$terminale"',"x":500,"y":500}'
chiedi '{"richiesta":"5","comando":"digita",'"$terminale"',"testo":"echo Ciao dal controllo: àèìòù € 😀"}'
chiedi '{"richiesta":"6","comando":"tasti",'"$terminale"',"tasti":["enter"]}'
sleep 0.5
chiedi '{"richiesta":"7","comando":"cattura",'"$terminale"'}'
echo "Le catture del terminale sono in $cartella/demo-wayland-1.jpg (prima) e $cartella/demo-wayland-2.jpg (dopo)"
