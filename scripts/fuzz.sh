#!/usr/bin/env bash
# Builds the request-loop fuzz target with clang and runs it for FUZZ_SECONDI seconds
# (default 60), on one core, over a corpus seeded from fuzz/semi; the desktop it drives is
# fuzz/scrivania-fuzz.json.
set -euo pipefail
cd "$(dirname "$0")/.."
cartella=build-fuzz
secondi=${FUZZ_SECONDI:-60}
if [ ! -f $cartella/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B $cartella -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONTROLLO_FUZZ=ON -DCONTROLLO_TEST=OFF >/dev/null
fi
cmake --build $cartella -j 3 --target controllo_fuzz
mkdir -p fuzz/corpus
$cartella/fuzz/controllo_fuzz -max_total_time="$secondi" -max_len=65536 -timeout=10 \
  -artifact_prefix=fuzz/ fuzz/corpus fuzz/semi
