#pragma once

#include "base/contesto.h"
#include "base/target.h"

namespace controllo {

Target targetDa(Contesto& contesto, const Valore& richiesta);

}  // namespace controllo
