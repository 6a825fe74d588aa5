#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo {

// The process-wide values and the platform instance, handed by reference to every
// operation so that a test can run many independent processes side by side.
struct Contesto {
    Piattaforma& piattaforma;
    std::vector<std::string> argomenti;
    std::int32_t genitore = -1;
    double ultimoInputSintetico = 0;
};

// Start-up: reads --genitore and stamps the last synthetic input ten seconds back.
Contesto avvio(Piattaforma& piattaforma, std::vector<std::string> argomenti);

}  // namespace controllo
