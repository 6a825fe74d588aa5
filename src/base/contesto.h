#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo {

// Key name to virtual key code.
using TabellaTasti = std::map<std::string, std::uint16_t, std::less<>>;

// The process-wide values and the platform instance, handed by reference to every
// operation so that a test can run many independent processes side by side.
struct Contesto {
    Piattaforma& piattaforma;
    std::vector<std::string> argomenti;
    std::int32_t genitore = -1;
    double ultimoInputSintetico = 0;
    TabellaTasti tasti;
};

}  // namespace controllo
