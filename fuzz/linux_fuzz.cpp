#include "linux_fuzz.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "platform/linux/processi.h"

namespace controllo::fuzz {

namespace {

const char* const interpreti[] = {"python", "perl",  "ruby", "node",    "bash", "fish",  "tcsh",  "java", "lua",
                                  "php",    "tclsh", "wish", "Rscript", "gjs",  "guile", "julia", "xterm"};

void voce(const std::string& testo) {
    for (const auto& [chiave, valore] : linuxcomune::voceDesktopDa(testo)) {
        if (chiave.find('=') != std::string::npos || (!chiave.empty() && chiave.back() == ' ')) std::abort();
        if (chiave == "Exec") linuxcomune::argomentiExec(valore);
    }
}

// The script an interpreter reads is one of its arguments, never the interpreter itself.
void rigaDiComando(const std::string& interprete, const std::string& cmdline) {
    const auto argomenti = linuxcomune::argomentiDaCmdline(cmdline);
    const auto i = linuxcomune::operandoScript(interprete, argomenti);
    if (i && (*i == 0 || *i >= argomenti.size())) std::abort();
}

}  // namespace

void decodificheLinux(const std::uint8_t* dati, std::size_t lunghezza) {
    FuzzedDataProvider d(dati, lunghezza);
    switch (d.ConsumeIntegralInRange(0, 2)) {
        case 0:
            return voce(d.ConsumeRemainingBytesAsString());
        case 1: {
            const std::string interprete = d.PickValueInArray(interpreti);
            return rigaDiComando(interprete, d.ConsumeRemainingBytesAsString());
        }
        default:
            linuxcomune::avvioDaStat(d.ConsumeRemainingBytesAsString());
            return;
    }
}

}  // namespace controllo::fuzz
