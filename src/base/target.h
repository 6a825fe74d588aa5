#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace controllo {

// The resolved target of one command.
struct Target {
    std::string chiave;
    std::optional<std::uint32_t> finestra;
    std::string avvio;
    bool operator==(const Target&) const = default;
};

// Refusal of a program the chat did not allow, wherever a command finds one.
inline constexpr const char* messaggioNonConsentito = "Questo programma non è stato autorizzato in questa chat.";

}  // namespace controllo
