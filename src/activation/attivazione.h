#pragma once

#include "base/contesto.h"
#include "base/target.h"
#include "inventory/memo.h"

namespace controllo {

void richiediAccessibilita(Contesto& contesto);
// Brings the target forward, raises its chosen window, lets the desktop settle and checks
// the frontmost program.
void attiva(MemoIdentita& memo, const Target& target);
// The frontmost program is the target's, or the panel service serving it.
void fuoco(MemoIdentita& memo, const Target& target);

}  // namespace controllo
