#pragma once

#include "base/contesto.h"

namespace controllo {

// Routes one request to its command; gives the result keys or throws.
Valore esegui(Contesto& contesto, const Valore& richiesta);

}  // namespace controllo
