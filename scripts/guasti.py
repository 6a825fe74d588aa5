#!/usr/bin/env python3
"""Repeats, after ctest's summary, why each failed test failed: a log shown only by its end
(a CI page, a terminal's scroll-back) then still says what went wrong, not just which test."""
import re
import sys
from pathlib import Path

RIGHE_PER_PROVA = 14
PROVE_MOSTRATE = 12

# A failure's own lines: GoogleTest's location and message, a sanitizer's report, a Node
# test's "not ok" and its error.
INIZIO = re.compile(r"(: Failure$|ERROR: (Address|Thread|Undefined|Leak)Sanitizer|runtime error:|^not ok|^\s*error: )")


def sezioni(registro):
    nome, righe = None, []
    for riga in registro.splitlines():
        m = re.match(r"^\d+/\d+ Testing: (.+)$", riga)
        if m:
            if nome:
                yield nome, righe
            nome, righe = m.group(1), []
        elif nome:
            righe.append(riga)
    if nome:
        yield nome, righe


def motivo(righe):
    scelte, i = [], 0
    while i < len(righe) and len(scelte) < RIGHE_PER_PROVA:
        if INIZIO.search(righe[i]):
            fine = i + 1
            while fine < min(i + 6, len(righe)) and not righe[fine].startswith("["):
                fine += 1
            scelte.extend(righe[i:fine])
            i = fine
        else:
            i += 1
    return scelte[:RIGHE_PER_PROVA]


def main():
    cartella = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
    registro = cartella / "Testing" / "Temporary" / "LastTest.log"
    if not registro.exists():
        return
    fallite = [(n, r) for n, r in sezioni(registro.read_text(errors="replace")) if "Test Failed." in r
               or any(x.startswith("Test time") for x in r) and not any(x == "Test Passed." for x in r)]
    if not fallite:
        return
    print(f"\nWhy the {len(fallite)} failed tests failed (the first {PROVE_MOSTRATE}):")
    for nome, righe in fallite[:PROVE_MOSTRATE]:
        print(f"--- {nome}")
        for riga in motivo(righe) or righe[-RIGHE_PER_PROVA:]:
            print("  " + riga[:300])


if __name__ == "__main__":
    main()
