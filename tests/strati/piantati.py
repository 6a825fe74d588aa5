"""Planted faults the layering checks must refuse, in a small project built with the same
cmake/strati.cmake: a core layer that includes the layer beside it written from the root,
relative to the file and as an absolute path, one that calls a backend's function through
a declaration of its own, and one that links a backend. A clean layer beside them builds.
"""
import os
import subprocess
import sys
import tempfile

RADICE = os.path.abspath(sys.argv[1])

LISTA = """cmake_minimum_required(VERSION 3.25)
project(piantati LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(STRATI_PCH OFF)
include({radice}/cmake/strati.cmake)
strato(p_base CARTELLE base)
strato(p_cattura CARTELLE capture)
target_link_libraries(p_cattura PUBLIC p_base)
strato(p_x11 CARTELLE platform/x11)
target_link_libraries(p_x11 PUBLIC p_base)
foreach(caso pulito radice relativo assoluto chiamata)
  strato(p_${{caso}} CARTELLE inventory_${{caso}})
  target_link_libraries(p_${{caso}} PUBLIC p_base)
endforeach()
if(PIANTA_COLLEGAMENTO)
  target_link_libraries(p_pulito PRIVATE p_x11)
endif()
"""

FILE = {
    "base/base.h": "#pragma once\nnamespace controllo { int base(); }\n",
    "base/base.cpp": '#include "base/base.h"\nint controllo::base() { return 1; }\n',
    "capture/base64.h": "#pragma once\nnamespace controllo { int base64(); }\n",
    "capture/base64.cpp": '#include "capture/base64.h"\nint controllo::base64() { return 2; }\n',
    "platform/x11/x11.h": "#pragma once\nnamespace controllo::x11 { int finestra(); }\n",
    "platform/x11/x11.cpp": '#include "platform/x11/x11.h"\nint controllo::x11::finestra() { return 3; }\n',
    "inventory_pulito/a.cpp": '#include "base/base.h"\nint pulito() { return controllo::base(); }\n',
    "inventory_radice/a.cpp": '#include "capture/base64.h"\nint radice() { return controllo::base64(); }\n',
    "inventory_relativo/a.cpp": '#include "../capture/base64.h"\nint relativo() { return controllo::base64(); }\n',
    "inventory_assoluto/a.cpp": '#include "{sorgenti}/capture/base64.h"\nint assoluto() {{ return controllo::base64(); }}\n',
    "inventory_chiamata/a.cpp": "namespace controllo::x11 { int finestra(); }\n"
    "int chiamata() { return controllo::x11::finestra(); }\n",
}

# Each planted fault and what its refusal says.
PIANTATI = {
    "p_radice": "capture/base64.h",
    "p_relativo": "layering: ",
    "p_assoluto": "layering: ",
    "p_chiamata": "layering: libp_chiamata.a calls controllo::x11::finestra()",
}


def esegui(*comando):
    r = subprocess.run(comando, capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def main():
    guasti = []
    with tempfile.TemporaryDirectory() as cartella:
        sorgenti = os.path.join(cartella, "src")
        for nome, testo in FILE.items():
            percorso = os.path.join(sorgenti, nome)
            os.makedirs(os.path.dirname(percorso), exist_ok=True)
            with open(percorso, "w") as f:
                f.write(testo.format(sorgenti=sorgenti) if "{sorgenti}" in testo else testo)
        with open(os.path.join(cartella, "CMakeLists.txt"), "w") as f:
            f.write(LISTA.format(radice=RADICE))
        build = os.path.join(cartella, "build")
        rc, uscita = esegui("cmake", "-S", cartella, "-B", build)
        if rc != 0:
            print(uscita)
            return 1
        rc, uscita = esegui("cmake", "--build", build, "--target", "p_pulito", "p_cattura", "p_x11")
        if rc != 0:
            guasti.append("the clean layers did not build:\n" + uscita)
        for bersaglio, atteso in PIANTATI.items():
            rc, uscita = esegui("cmake", "--build", build, "--target", bersaglio)
            if rc == 0 or atteso not in uscita:
                guasti.append(f"{bersaglio} built, or failed without saying '{atteso}':\n{uscita}")
            else:
                print(f"{bersaglio} refused: " + next(r for r in uscita.splitlines() if atteso in r))
        rc, uscita = esegui("cmake", "-S", cartella, "-B", build, "-DPIANTA_COLLEGAMENTO=ON")
        if rc == 0 or "layering: p_pulito (nucleo) links p_x11 (backend)" not in uscita:
            guasti.append("a core layer linking a backend was configured:\n" + uscita)
        else:
            print("p_pulito linking p_x11 refused")
    for g in guasti:
        print(g)
    return 1 if guasti else 0


if __name__ == "__main__":
    sys.exit(main())
