#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "linux_fuzz.h"
#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"
#include "protocol/avvio.h"
#include "protocol/ciclo.h"
#include "richieste_fuzz.h"
#include "verifica_fuzz.h"

namespace {

using namespace controllo;

struct Scrivania {
    simulata::Modello modello;
    fuzz::Bersagli bersagli;
};

// The desktop draws a window's picture the first time a service delivers it. Drawn once
// here, the pictures are shared by every copy of the desktop instead of drawn per input.
simulata::Modello conImmagini(simulata::Modello modello) {
    simulata::Desktop desktop(std::move(modello));
    for (const auto& f : *desktop.modello.finestre.elenco) {
        const auto numero = f.value("kCGWindowNumber", Valore());
        if (!numero.is_number_unsigned()) continue;
        desktop.immagineFinestra(numero.get<std::uint32_t>());
        desktop.catturaFinestra(numero.get<std::uint32_t>(), {},
                                [](std::optional<Immagine>, std::optional<std::string>) {});
    }
    simulata::Modello pronto = desktop.modello;
    pronto.catture.richiesteServer.clear();
    pronto.catture.richiesteScreenCaptureKit.clear();
    return pronto;
}

const Scrivania& scrivania() {
    static const Scrivania s = [] {
        const std::string file = std::string(CONTROLLO_RADICE) + "/fuzz/scrivania-fuzz.json";
        auto modello = conImmagini(simulata::modelloDaFile(file));
        auto bersagli = fuzz::bersagliDi(modello);
        return Scrivania{std::move(modello), std::move(bersagli)};
    }();
    return s;
}

const std::vector<std::string> argomentiPredefiniti = {"controllo", "--genitore", "400"};

// With CONTROLLO_FUZZ_RIGHE set, every request line goes to stderr before it is answered, so
// that a failing input can be replayed as plain lines.
std::string rispostaA(Contesto& contesto, const std::string& riga) {
    static const bool mostra = std::getenv("CONTROLLO_FUZZ_RIGHE") != nullptr;
    if (mostra) {
        std::fwrite(riga.data(), 1, riga.size(), stderr);
        std::fputc('\n', stderr);
    }
    return rispondi(contesto, riga);
}

// Every line of the input as the parent would write it.
void righeGrezze(const std::string& ingresso) {
    simulata::Desktop desktop(scrivania().modello);
    auto contesto = avvio(desktop, argomentiPredefiniti);
    std::size_t inizio = 0;
    while (inizio <= ingresso.size()) {
        const std::size_t fine = std::min(ingresso.find('\n', inizio), ingresso.size());
        const std::string riga = ingresso.substr(inizio, fine - inizio);
        fuzz::verificaRisposta(rispostaA(contesto, riga), riga, scrivania().bersagli.erroriLancio);
        inizio = fine + 1;
    }
}

// A variant of the desktop, then a short session of built requests against it.
void sessioneStrutturata(const std::uint8_t* dati, std::size_t lunghezza) {
    FuzzedDataProvider d(dati, lunghezza);
    simulata::Modello modello = scrivania().modello;
    std::vector<std::string> argomenti = argomentiPredefiniti;
    fuzz::variante(d, modello, argomenti);
    simulata::Desktop desktop(std::move(modello));
    auto contesto = avvio(desktop, argomenti);
    std::size_t ripetizioni = fuzz::ripetizioniPerIngresso;
    for (int i = 0; i < 8 && d.remaining_bytes() > 0; ++i) {
        const std::string riga = fuzz::richiestaStrutturata(d, scrivania().bersagli, ripetizioni);
        fuzz::verificaRisposta(rispostaA(contesto, riga), riga, scrivania().bersagli.erroriLancio);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scrivania();
    return 0;
}

// An input that starts with a byte below the tab is a structured session, one that starts
// with DEL feeds the Linux layer's decoders; any other is taken as request lines. Each
// session runs over a fresh copy of the desktop.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t lunghezza) {
    if (lunghezza > 0 && dati[0] < 0x09)
        sessioneStrutturata(dati + 1, lunghezza - 1);
    else if (lunghezza > 0 && dati[0] == 0x7f)
        fuzz::decodificheLinux(dati + 1, lunghezza - 1);
    else
        righeGrezze(std::string(reinterpret_cast<const char*>(dati), lunghezza));
    return 0;
}
