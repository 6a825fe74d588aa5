#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo {

// Forgiving readers of loosely typed values; nullptr stands for an absent key.
const Valore* campo(const Valore& mappa, std::string_view chiave);

std::string testo(const Valore* valore);
std::optional<double> numero(const Valore* valore);
std::optional<std::int64_t> intero(const Valore* valore);
bool booleano(const Valore* valore, bool predefinito);
std::vector<std::string> elencoTesti(const Valore* valore);

inline std::string testo(const Valore& mappa, std::string_view chiave) { return testo(campo(mappa, chiave)); }
inline std::optional<double> numero(const Valore& mappa, std::string_view chiave) {
    return numero(campo(mappa, chiave));
}
inline std::optional<std::int64_t> intero(const Valore& mappa, std::string_view chiave) {
    return intero(campo(mappa, chiave));
}

// Reads a decimal signed 32-bit integer: optional sign, digits, nothing else.
std::optional<std::int32_t> interoDecimale32(std::string_view testo);

}  // namespace controllo
