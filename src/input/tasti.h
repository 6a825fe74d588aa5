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

}  // namespace controllo
