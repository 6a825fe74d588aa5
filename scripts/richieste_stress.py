"""Request lines for the stress runs over examples/scrivania.json."""
import json
import sys

EDITOR = {"programma": "mac:org.esempio.Editor", "consentiti": ["mac:org.esempio.Editor"]}
TERMINALE = {"programma": "mac:exec:/usr/local/bin/terminale", "consentiti": ["mac:exec:/usr/local/bin/terminale"]}

MISTE = [
    {"comando": "finestre", "includiProva": True},
    {"comando": "programmi"},
    {"comando": "identifica", "avvio": "examples/programmi/Editor.app"},
    {"comando": "posizione", **EDITOR},
    {"comando": "attiva", **EDITOR, "finestra": 11},
    {"comando": "mouse", **EDITOR, "azione": "clic", "x": 500, "y": 500},
    {"comando": "mouse", **EDITOR, "azione": "scorri", "x": 10, "y": 10, "deltaY": 3},
    {"comando": "digita", **TERMINALE, "testo": "ciao, mondo è qui 👋"},
    {"comando": "tasti", **TERMINALE, "tasti": ["command", "s"]},
    {"comando": "vola", **EDITOR},
    {"comando": "mouse", "programma": "mac:x", "consentiti": []},
]


def righe_miste(n):
    testi = [json.dumps(dict(r, richiesta=str(i)), ensure_ascii=False) for i, r in enumerate(MISTE)]
    testi += ["", "[1]", "{\"richiesta\":", "\xff"]
    for i in range(n):
        yield testi[i % len(testi)]


def righe_catture(n):
    riga = json.dumps({"comando": "cattura", **EDITOR, "segnoX": 500, "segnoY": 500})
    for _ in range(n):
        yield riga


def main():
    tipo, quante = sys.argv[1], int(sys.argv[2])
    uscita = sys.stdout
    if tipo == "lunga":
        uscita.write('{"richiesta":"lunga","comando":"identifica","avvio":"' + "a" * (quante << 20) + '"}\n')
        return
    genera = righe_miste if tipo == "misto" else righe_catture
    for riga in genera(quante):
        uscita.write(riga + "\n")


if __name__ == "__main__":
    main()
