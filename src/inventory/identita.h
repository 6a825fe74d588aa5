#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/contesto.h"
#include "platform/piattaforma.h"

namespace controllo {

// The program record the parent sees: key, display name, launch path.
struct SchedaProgramma {
    std::string chiave;
    std::string nome;
    std::string avvio;
    bool operator==(const SchedaProgramma&) const = default;
};

Valore comeValore(const SchedaProgramma& scheda);

std::optional<SchedaProgramma> identita(Contesto& contesto, std::int32_t pid);
std::optional<SchedaProgramma> programma(Contesto& contesto, const std::string& chiave);
SchedaProgramma identificaAvvio(Contesto& contesto, const std::string& percorso);

}  // namespace controllo
