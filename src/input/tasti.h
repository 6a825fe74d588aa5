#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/contesto.h"

namespace controllo {

// Key names to the virtual key codes of the US keyboard's positions.
TabellaTasti tabellaTasti();

// The modifier flags of the names among "command", "control", "alt" and "shift"; others are ignored.
std::uint64_t bandiere(const std::vector<std::string>& nomi);

// A name before the key that is not one of the four modifiers fails with "tasti": pressing the
// bare key while the caller meant a shortcut ("ctrl", "cmd") would type into the document.
void verificaModificatori(const std::vector<std::string>& nomi);

}  // namespace controllo
