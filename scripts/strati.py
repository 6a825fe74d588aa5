"""The build's check of one layer library once it is archived.

A library sees the headers of its own include root and of the roots of what it links
(build/radici/<library>); an include written relative to the file or as an absolute path
gets past the roots, so the check looks at what the compiler really read: every file of
src/ in the objects' dependency files must lie in a folder or file one of those roots
links. And a library may call into only what it links: every undefined symbol of the
project's namespace must be defined in the library itself or in a library it links.
On a failure the archive is removed, so that the next build checks again.
"""
import argparse
import glob
import os
import re
import subprocess
import sys

DEL_PROGETTO = re.compile(
    r"^(?:(?:vtable|VTT|typeinfo|typeinfo name|guard variable|reference temporary #\d+) for |"
    r"(?:non-)?virtual thunk to |covariant return thunk to )?controllo::"
)
# nm -P: the (demangled) name, its type letter, then the value and size when defined.
RIGA_NM = re.compile(r"^(.*?) ([A-Za-z?])((?: [0-9a-fA-F]+){0,2})\s*$")


def consentiti(radici, build):
    """The real paths the roots link, from the include directories under build/radici."""
    cartella_radici = os.path.realpath(os.path.join(build, "radici"))
    esito = set()
    for radice in radici:
        reale = os.path.realpath(radice)
        if os.path.commonpath([reale, cartella_radici]) != cartella_radici:
            continue
        for cartella, sottocartelle, file in os.walk(radice):
            for nome in sottocartelle + file:
                voce = os.path.join(cartella, nome)
                if os.path.islink(voce):
                    esito.add(os.path.realpath(voce))
    return esito


def dentro(percorso, ammessi):
    return any(percorso == a or percorso.startswith(a + os.sep) for a in ammessi)


def dipendenze(file_d):
    with open(file_d, encoding="utf-8", errors="replace") as f:
        testo = f.read().replace("\\\n", " ")
    _, _, resto = testo.partition(": ")
    return [p.replace("\\ ", " ") for p in re.split(r"(?<!\\)\s+", resto) if p]


def inclusioni_vietate(oggetti, sorgenti, ammessi):
    errori = []
    for file_d in sorted(glob.glob(os.path.join(oggetti, "**", "*.o.d"), recursive=True)):
        dipende = dipendenze(file_d)
        # The object is named after its source (x.cpp.o.d), which a sanitizer's lists and a
        # precompiled header may precede among the dependencies.
        nome = os.path.basename(file_d)[: -len(".o.d")]
        sorgente = next((os.path.realpath(d) for d in dipende if os.path.basename(d) == nome), None)
        for scritto in dipende:
            reale = os.path.realpath(scritto)
            if dentro(reale, [sorgenti]) and not dentro(reale, ammessi) and reale != sorgente:
                errori.append(f"{sorgente} includes {scritto} ({os.path.relpath(reale, sorgenti)}), "
                              "which is not in a layer this library links")
    return errori


def simboli(archivio, definiti):
    opzione = "--defined-only" if definiti else "--undefined-only"
    uscita = subprocess.run(["nm", "-C", "-P", opzione, archivio], check=True, capture_output=True,
                            text=True).stdout
    esito = set()
    for riga in uscita.splitlines():
        voce = RIGA_NM.match(riga)
        if voce:
            esito.add(voce.group(1))
    return esito


def chiamate_vietate(archivio, collegati):
    definiti = simboli(archivio, True)
    for c in collegati:
        definiti |= simboli(c, True)
    mancanti = sorted(s for s in simboli(archivio, False) - definiti if DEL_PROGETTO.match(s))
    return [f"{os.path.basename(archivio)} calls {s}, which no library it links defines" for s in mancanti]


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--archivio", required=True)
    a.add_argument("--oggetti", required=True)
    a.add_argument("--sorgenti", required=True)
    a.add_argument("--build", required=True)
    a.add_argument("--radici", nargs="*", default=[])
    a.add_argument("--collegati", nargs="*", default=[])
    o = a.parse_args()
    sorgenti = os.path.realpath(o.sorgenti)
    errori = inclusioni_vietate(o.oggetti, sorgenti, consentiti(o.radici, o.build))
    errori += chiamate_vietate(o.archivio, o.collegati)
    if not errori:
        return 0
    for e in errori:
        print("layering: " + e, file=sys.stderr)
    os.remove(o.archivio)
    return 1


if __name__ == "__main__":
    sys.exit(main())
