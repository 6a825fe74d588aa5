#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo {

class BancoCattura;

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
    // Buffers the capture keeps from one request to the next, made at the first capture.
    std::shared_ptr<BancoCattura> bancoCattura;
};

}  // namespace controllo
