#pragma once

#include "base/contesto.h"
#include "base/target.h"

namespace controllo {

// "apri": launches the target program and gives it time to show its windows.
void apri(Contesto& contesto, const Target& target);

}  // namespace controllo
