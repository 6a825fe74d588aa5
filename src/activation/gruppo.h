#pragma once

#include <vector>

#include "base/contesto.h"
#include "base/target.h"
#include "inventory/finestre.h"
#include "inventory/memo.h"

namespace controllo {

// The windows that make up a target now: `elementi` runs from the target's frontmost
// window down to its main window, `area` covers them, `attiva` is the chosen window and
// `tutte` every window of the target, all front to back.
struct GruppoFinestre {
    std::vector<FinestraGrezza> elementi;
    Rettangolo area;
    FinestraGrezza attiva;
    std::vector<FinestraGrezza> tutte;
};

// The parent's test window: its title begins with the test title.
bool titoloDiProva(const FinestraGrezza& f);

// Reads the window list afresh; identities come from the request's memo.
GruppoFinestre gruppo(MemoIdentita& memo, const Target& target);

// The leading windows of `finestre` through the first one numbered `numeroPrincipale`; fails
// with "finestra_chiusa" when no window has that number.
std::vector<FinestraGrezza> finoA(const std::vector<FinestraGrezza>& finestre, std::uint32_t numeroPrincipale);

}  // namespace controllo
