#!/usr/bin/env bash
# Drives the helper through a short session over the example scenario and prints each
# request with its reply.
set -euo pipefail
eseguibile=${1:-build/controllo}
scenario=examples/scrivania.json
editor='"programma":"mac:org.esempio.Editor","consentiti":["mac:org.esempio.Editor","mac:org.esempio.Calcolatrice"]'
calcolatrice='"programma":"mac:org.esempio.Calcolatrice","consentiti":["mac:org.esempio.Calcolatrice"]'

richieste=(
  '{"richiesta":"1","comando":"programmi"}'
  '{"richiesta":"2","comando":"identifica","avvio":"examples/programmi/Calcolatrice.app"}'
  '{"richiesta":"3","comando":"apri",'"$editor"'}'
  '{"richiesta":"4","comando":"apri",'"$calcolatrice"',"avvio":"'"$PWD"'/examples/programmi/Calcolatrice.app"}'
  '{"richiesta":"5","comando":"programmi"}'
  '{"richiesta":"6","comando":"apri","programma":"mac:org.esempio.Editor"}'
)

printf '%s\n' "${richieste[@]}" | "$eseguibile" --simulazione "$scenario" --genitore 400 | {
  i=0
  while IFS= read -r risposta; do
    printf '> %s\n< %s\n\n' "${richieste[$i]}" "$risposta"
    i=$((i + 1))
  done
}
