#pragma once

#include "base/contesto.h"
#include "base/target.h"
#include "inventory/memo.h"

namespace controllo {

// "digita" and "tasti": types a text or presses one key combination.
void tastiera(MemoIdentita& memo, const Target& target, const Valore& richiesta);

}  // namespace controllo
