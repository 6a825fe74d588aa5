#pragma once

#include <string_view>

#include "base/contesto.h"
#include "base/target.h"
#include "inventory/memo.h"

namespace controllo {

// The screen point of a pair of window coordinates (0 to 1000 across the target's window
// group) read from two fields of the request; the group is looked up afresh each time.
Punto punto(MemoIdentita& memo, const Target& target, const Valore& richiesta, std::string_view campoX = "x",
            std::string_view campoY = "y");

}  // namespace controllo
