#pragma once

#include "base/contesto.h"

namespace controllo {

// The running regular programs, one entry per key, the frontmost one marked.
Valore elencoProgrammi(Contesto& contesto);

}  // namespace controllo
