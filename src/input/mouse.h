#pragma once

#include "protocol/contesto.h"
#include "protocol/target.h"

namespace controllo {

void mouse(Contesto& contesto, const Target& target, const Valore& richiesta);

}  // namespace controllo
