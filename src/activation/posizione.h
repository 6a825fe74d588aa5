#pragma once

#include "base/target.h"
#include "inventory/memo.h"

namespace controllo {

// "posizione": the chosen window of the target described over its group's area.
Valore finestraDescritta(MemoIdentita& memo, const Target& target);

}  // namespace controllo
