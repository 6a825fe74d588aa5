#pragma once

#include <cstdint>
#include <string>

#include "base/contesto.h"
#include "inventory/finestre.h"
#include "inventory/memo.h"

namespace controllo {

// "finestra", "foglio", "dialogo" or "menu".
std::string ruolo(Contesto& contesto, const FinestraGrezza& finestra);
// The same answer, from the elements of the owner read once in the request.
std::string ruolo(MemoIdentita& memo, const FinestraGrezza& finestra);

// The accessibility windows `ruolo` looks at for the process whose subrole could decide a
// role (neither empty nor the standard one) and whose place can be read, in their order:
// the others never decide, whether or not they lie over the window.
std::vector<ElementoDecisivo> elementiDecisivi(Contesto& contesto, std::int32_t pid);

// The process is the open/save panel service and its focused window (all its windows,
// when none has the focus) is a panel for the program `chiave`.
bool allegata(MemoIdentita& memo, std::int32_t pid, const std::string& chiave);

// The window is a panel of the panel service whose own chain of parents reaches the
// program `chiave`.
bool finestraAllegata(MemoIdentita& memo, const FinestraGrezza& finestra, const std::string& chiave);

// The window is the program's own, or an attached panel of it.
bool stessoProgramma(MemoIdentita& memo, const FinestraGrezza& finestra, const std::string& chiave);

}  // namespace controllo
