# The short session every desktop demo drives, sourced by it. `avvia_helper` starts the helper
# given as `eseguibile` as a coprocess; `sessione PREFISSO TERMINALE` asks the requests, prints
# each with its reply (picture data shortened) and writes the terminal's captures to
# PREFISSO-1.jpg and PREFISSO-2.jpg. TERMINALE is the request's "programma" and "consentiti".

avvia_helper() {
  coproc HELPER { "$eseguibile" 2>/dev/null; }
}

chiedi() {  # prefix of the pictures, request
  printf '%s\n' "$2" >&"${HELPER[1]}"
  local risposta immagine
  IFS= read -r risposta <&"${HELPER[0]}"
  immagine=$(sed -n 's/.*"immagine":"\([^"]*\)".*/\1/p' <<<"$risposta")
  if [ -n "$immagine" ]; then
    numeroFoto=$((numeroFoto + 1))
    base64 -d <<<"$immagine" >"$1-$numeroFoto.jpg"
    risposta=$(sed 's/"immagine":"\([^"]\{24\}\)[^"]*"/"immagine":"\1…"/' <<<"$risposta")
  fi
  printf '> %s\n< %s\n\n' "$2" "$risposta"
}

sessione() {
  local prefisso=$1 terminale=$2
  numeroFoto=0
  chiedi "$prefisso" '{"richiesta":"1","comando":"programmi"}'
  chiedi "$prefisso" '{"richiesta":"2","comando":"finestre"}'
  chiedi "$prefisso" '{"richiesta":"3","comando":"cattura",'"$terminale"',"segnoX":500,"segnoY":500}'
  chiedi "$prefisso" '{"richiesta":"4","comando":"mouse","azione":"clic",'"$terminale"',"x":500,"y":500}'
  chiedi "$prefisso" '{"richiesta":"5","comando":"digita",'"$terminale"',"testo":"echo Ciao dal controllo: àèìòù € 😀"}'
  chiedi "$prefisso" '{"richiesta":"6","comando":"tasti",'"$terminale"',"tasti":["enter"]}'
  sleep 0.5
  chiedi "$prefisso" '{"richiesta":"7","comando":"cattura",'"$terminale"'}'
  echo "Le catture del terminale sono in $prefisso-1.jpg (prima) e $prefisso-2.jpg (dopo)"
}
