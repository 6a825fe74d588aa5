#pragma once

#include "protocol/contesto.h"
#include "protocol/target.h"

namespace controllo {

// "finestre": the windows worth showing, front to back.
Valore elenco(Contesto& contesto, bool includiProva);

// "posizione": the chosen window of the target described over its group's area.
Valore finestraDescritta(Contesto& contesto, const Target& target);

}  // namespace controllo
