#!/usr/bin/env bash
# Long runs of the built helper over the example desktop: a million mixed requests, a thousand
# captures, a 200 MB line, and a reader that closes standard output midway. Prints the time and
# peak memory of each; memory is flat when the smaller and the larger run peak alike.
set -euo pipefail
cd "$(dirname "$0")/.."
eseguibile=${1:-build/controllo}
scenario=examples/scrivania.json
lavoro=$(mktemp -d)
trap 'rm -rf "$lavoro"' EXIT

misura() {  # name, input file, extra arguments...
  local nome=$1 ingresso=$2
  shift 2
  /usr/bin/time -f "%e %M" -o "$lavoro/tempo" "$eseguibile" --simulazione "$scenario" --genitore 400 "$@" \
    <"$ingresso" >"$lavoro/uscita" 2>"$lavoro/errori"
  local righe
  righe=$(wc -l <"$lavoro/uscita")
  read -r secondi kb <"$lavoro/tempo"
  printf '%-28s %9s replies %8.2f s %8d KB peak%s\n' "$nome" "$righe" "$secondi" "$kb" \
    "$([ -s "$lavoro/errori" ] && echo '  STDERR NOT EMPTY')"
}

python3 scripts/richieste_stress.py misto 100000 >"$lavoro/misto-100k"
python3 scripts/richieste_stress.py misto 1000000 >"$lavoro/misto-1m"
python3 scripts/richieste_stress.py catture 100 >"$lavoro/catture-100"
python3 scripts/richieste_stress.py catture 1000 >"$lavoro/catture-1000"
python3 scripts/richieste_stress.py lunga 200 >"$lavoro/lunga"

misura "mixed, 100,000 lines" "$lavoro/misto-100k"
misura "mixed, 1,000,000 lines" "$lavoro/misto-1m"
misura "captures, 100" "$lavoro/catture-100"
misura "captures, 1,000" "$lavoro/catture-1000"
misura "one 200 MB line" "$lavoro/lunga"

set +o pipefail
"$eseguibile" --simulazione "$scenario" <"$lavoro/misto-1m" 2>"$lavoro/errori" | head -c 100000 >/dev/null
stato=${PIPESTATUS[0]}
printf '%-28s exit status %s%s\n' "reader closes stdout" "$stato" "$([ -s "$lavoro/errori" ] && echo '  STDERR NOT EMPTY')"
scripts/stress-x11.sh "$eseguibile"
