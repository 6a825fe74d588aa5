#!/usr/bin/env bash
# Drives the helper through a short session over the example scenario and prints each
# request with its reply; the picture of the "cattura" request is written to a JPEG file.
set -euo pipefail
eseguibile=${1:-build/controllo}
scenario=examples/scrivania.json
foto=${FOTO:-$(dirname "$eseguibile")/cattura-esempio.jpg}
editor='"programma":"mac:org.esempio.Editor","consentiti":["mac:org.esempio.Editor","mac:org.esempio.Calcolatrice"]'
calcolatrice='"programma":"mac:org.esempio.Calcolatrice","consentiti":["mac:org.esempio.Calcolatrice"]'

richieste=(
  '{"richiesta":"1","comando":"programmi"}'
  '{"richiesta":"2","comando":"identifica","avvio":"examples/programmi/Calcolatrice.app"}'
  '{"richiesta":"3","comando":"apri",'"$editor"'}'
  '{"richiesta":"4","comando":"apri",'"$calcolatrice"',"avvio":"'"$PWD"'/examples/programmi/Calcolatrice.app"}'
  '{"richiesta":"5","comando":"programmi"}'
  '{"richiesta":"6","comando":"apri","programma":"mac:org.esempio.Editor"}'
  '{"richiesta":"foto","comando":"cattura",'"$editor"',"segnoX":500,"segnoY":500}'
)

printf '%s\n' "${richieste[@]}" | "$eseguibile" --simulazione "$scenario" --genitore 400 | {
  i=0
  while IFS= read -r risposta; do
    immagine=$(sed -n 's/.*"immagine":"\([^"]*\)".*/\1/p' <<<"$risposta")
    if [ -n "$immagine" ]; then
      base64 -d <<<"$immagine" >"$foto"
      risposta=$(sed 's/"immagine":"\([^"]\{24\}\)[^"]*"/"immagine":"\1…"/' <<<"$risposta")
    fi
    printf '> %s\n< %s\n\n' "${richieste[$i]}" "$risposta"
    i=$((i + 1))
  done
}
echo "La cattura della richiesta \"foto\" è in $foto"
