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

terminale='"programma":"linux:exec:/usr/bin/xterm","consentiti":["linux:exec:/usr/bin/xterm"]'
coproc HELPER { "$eseguibile" 2>/dev/null; }
pids+=("$HELPER_PID")
numeroFoto=0

chiedi() {
  printf '%s\n' "$1" >&"${HELPER[1]}"
  local risposta immagine
  IFS= read -r risposta <&"${HELPER[0]}"
  immagine=$(sed -n 's/.*"immagine":"\([^"]*\)".*/\1/p' <<<"$risposta")
  if [ -n "$immagine" ]; then
    numeroFoto=$((numeroFoto + 1))
    base64 -d <<<"$immagine" >"$cartella/demo-x11-$numeroFoto.jpg"
    risposta=$(sed 's/"immagine":"\([^"]\{24\}\)[^"]*"/"immagine":"\1…"/' <<<"$risposta")
  fi
  printf '> %s\n< %s\n\n' "$1" "$risposta"
}

echo "Display virtuale $DISPLAY con openbox, xterm e xlogo"
echo
chiedi '{"richiesta":"1","comando":"programmi"}'
chiedi '{"richiesta":"2","comando":"finestre"}'
chiedi '{"richiesta":"3","comando":"cattura",'"$terminale"',"segnoX":500,"segnoY":500}'
chiedi '{"richiesta":"4","comando":"mouse","azione":"clic",'"$terminale"',"x":500,"y":500}'
chiedi '{"richiesta":"5","comando":"digita",'"$terminale"',"testo":"echo Ciao dal controllo: àèìòù € 😀"}'
chiedi '{"richiesta":"6","comando":"tasti",'"$terminale"',"tasti":["enter"]}'
sleep 0.5
chiedi '{"richiesta":"7","comando":"cattura",'"$terminale"'}'
echo "Le catture del terminale sono in $cartella/demo-x11-1.jpg (prima) e $cartella/demo-x11-2.jpg (dopo)"
