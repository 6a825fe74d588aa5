#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"

namespace controllo::simulata {

std::optional<Valore> Desktop::elencoFinestre() { return modello.finestre.elenco; }


void leggiServerFinestre(const Valore&, const LettoreScenario&, ServerFinestre&) {}

}  // namespace controllo::simulata
