#include "platform/nessuna/assente.h"

#include <chrono>
#include <thread>

namespace controllo {

namespace {
// Seconds between the Unix epoch and 1 January 2001.
constexpr double inizio2001 = 978307200.0;
}  // namespace

std::string PiattaformaAssente::messaggioAccessibilita() const {
    return "Su Linux serve un display con l'estensione XTest per Tamrin: avvia il controllo in una sessione grafica.";
}

std::string PiattaformaAssente::messaggioSchermo() const {
    return "Su Linux serve un display con l'estensione Composite per Tamrin: avvia il controllo in una sessione "
           "grafica.";
}

double PiattaformaAssente::adesso() {
    const auto ora = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(ora).count() - inizio2001;
}

void PiattaformaAssente::dormi(std::int64_t microsecondi) {
    std::this_thread::sleep_for(std::chrono::microseconds(microsecondi));
}

void PiattaformaAssente::apriApplicazione(const std::string&, CompletamentoApertura fatto) {
    fatto(std::string("Nessun desktop raggiungibile: non posso aprire programmi."));
}

void PiattaformaAssente::contenutoCondivisibile(CompletamentoContenuto fatto) { fatto(std::nullopt, std::nullopt); }

void PiattaformaAssente::catturaFinestra(std::uint32_t, const ConfigurazioneCattura&, CompletamentoCattura fatto) {
    fatto(std::nullopt, std::nullopt);
}

}  // namespace controllo
