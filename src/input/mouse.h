#pragma once

#include "base/contesto.h"
#include "base/target.h"

namespace controllo {

void mouse(Contesto& contesto, const Target& target, const Valore& richiesta);

}  // namespace controllo
