#include "platform/nessuna/assente.h"

namespace controllo {

std::string PiattaformaAssente::messaggioAccessibilita() const {
    return "Su Linux serve un display per usare mouse e tastiera con Tamrin: avvia il controllo in una sessione "
           "grafica.";
}

std::string PiattaformaAssente::messaggioSchermo() const {
    return "Su Linux serve un display per vedere le finestre con Tamrin: avvia il controllo in una sessione grafica.";
}

void PiattaformaAssente::apriApplicazione(const std::string&, CompletamentoApertura fatto) {
    fatto(std::string("Nessun desktop raggiungibile: non posso aprire programmi."));
}

void PiattaformaAssente::contenutoCondivisibile(CompletamentoContenuto fatto) { fatto(std::nullopt, std::nullopt); }

void PiattaformaAssente::catturaFinestra(std::uint32_t, const ConfigurazioneCattura&, CompletamentoCattura fatto) {
    fatto(std::nullopt, std::nullopt);
}

}  // namespace controllo
