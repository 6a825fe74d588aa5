#pragma once

#include "base/contesto.h"
#include "base/target.h"

namespace controllo {

// "digita" and "tasti": types a text or presses one key combination.
void tastiera(Contesto& contesto, const Target& target, const Valore& richiesta);

}  // namespace controllo
