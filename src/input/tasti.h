#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/contesto.h"

namespace controllo {

constexpr std::uint64_t bandieraComando = 0x100000;
constexpr std::uint64_t bandieraControllo = 0x40000;
constexpr std::uint64_t bandieraAlt = 0x80000;
constexpr std::uint64_t bandieraMaiuscole = 0x20000;

// Key names to the virtual key codes of the US keyboard's positions.
TabellaTasti tabellaTasti();

// The modifier flags of the names among "command", "control", "alt" and "shift"; others are ignored.
std::uint64_t bandiere(const std::vector<std::string>& nomi);

}  // namespace controllo
