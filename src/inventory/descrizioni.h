#pragma once

#include <optional>
#include <string>

#include "base/contesto.h"
#include "inventory/finestre.h"
#include "inventory/memo.h"

namespace controllo {

// The description of a window the parent sees: its number, owner, title, role and
// program, over `area` when given, otherwise over the window's own bounds.
Valore descrivi(MemoIdentita& memo, const FinestraGrezza& finestra, const std::string& chiave,
                const std::optional<Rettangolo>& area = std::nullopt);

// "finestre": the windows worth showing, front to back.
Valore elenco(MemoIdentita& memo, bool includiProva);

}  // namespace controllo
