#!/usr/bin/env bash
# A hundred and a thousand consecutive captures of a 1440x900 window on a virtual X display,
# with the time and peak memory of each run.
set -euo pipefail
cd "$(dirname "$0")/.."
eseguibile=$(realpath "${1:-build/controllo}")
source scripts/display-virtuale.sh
avvia_display 1600x1000x24
xlogo -geometry 1440x900+0+0 >/dev/null 2>&1 & pids+=($!)
aspetta_finestre 1
lavoro=$(mktemp -d)
trap 'rm -rf "$lavoro"; finisci' EXIT
richiesta='{"comando":"cattura","programma":"linux:exec:/usr/bin/xlogo","consentiti":["linux:exec:/usr/bin/xlogo"],"segnoX":500,"segnoY":500}'
for quante in 100 1000; do
  for _ in $(seq "$quante"); do printf '%s\n' "$richiesta"; done >"$lavoro/catture"
  /usr/bin/time -f "%e %M" -o "$lavoro/tempo" "$eseguibile" <"$lavoro/catture" >"$lavoro/uscita" 2>"$lavoro/errori"
  read -r secondi kb <"$lavoro/tempo"
  printf '%-28s %9s replies %8.2f s %8d KB peak, %s ok%s\n' "X11 captures, $quante" "$(wc -l <"$lavoro/uscita")" \
    "$secondi" "$kb" "$(grep -c '"ok":true' "$lavoro/uscita")" "$([ -s "$lavoro/errori" ] && echo '  STDERR NOT EMPTY')"
done
