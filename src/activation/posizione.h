#pragma once

#include "base/contesto.h"
#include "base/target.h"

namespace controllo {

// "posizione": the chosen window of the target described over its group's area.
Valore finestraDescritta(Contesto& contesto, const Target& target);

}  // namespace controllo
