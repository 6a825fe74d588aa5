#pragma once

#include "base/contesto.h"
#include "base/target.h"
#include "inventory/memo.h"

namespace controllo {

// "mouse": one action inside the target's window group; the pointer comes back after all but a move.
void mouse(MemoIdentita& memo, const Target& target, const Valore& richiesta);

}  // namespace controllo
