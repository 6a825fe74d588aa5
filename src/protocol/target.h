#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/contesto.h"

namespace controllo {

// The resolved target of one command.
struct Target {
    std::string chiave;
    std::optional<std::uint32_t> finestra;
    std::string avvio;
    bool operator==(const Target&) const = default;
};

extern const char* const messaggioNonConsentito;

Target targetDa(Contesto& contesto, const Valore& richiesta);

}  // namespace controllo
