#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"

namespace controllo::simulata {

std::optional<Immagine> Desktop::immagineFinestra(std::uint32_t) { return std::nullopt; }

bool Desktop::versioneAlmeno(int, int, int) { return false; }

void Desktop::contenutoCondivisibile(CompletamentoContenuto fatto) {
    altroFilo([fatto = std::move(fatto)] { fatto(std::nullopt, std::string("Nessun contenuto condivisibile.")); });
}

void Desktop::catturaFinestra(std::uint32_t, const ConfigurazioneCattura&, CompletamentoCattura fatto) {
    altroFilo([fatto = std::move(fatto)] { fatto(std::nullopt, std::nullopt); });
}


void leggiCatture(const Valore&, const LettoreScenario&, Catture&) {}

}  // namespace controllo::simulata
