#pragma once

#include "base/contesto.h"
#include "base/target.h"

namespace controllo {

void richiediAccessibilita(Contesto& contesto);
void attiva(Contesto& contesto, const Target& target);
void fuoco(Contesto& contesto, const Target& target);

}  // namespace controllo
