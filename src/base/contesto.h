#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo {

class BancoCattura;

// Key name to virtual key code.
using TabellaTasti = std::map<std::string, std::uint16_t, std::less<>>;

// How a front end follows a command while it runs. A stop asked from another thread ends
// the command at the points where it looks at the focus between its events, so what it holds
// is released as it unwinds; a text reports how many of its characters are typed. A front
// end that only waits for the reply leaves both empty.
struct Seguito {
    std::stop_token arresto;
    std::function<void(std::size_t fatti, std::size_t totale)> avanzamento;
};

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
    // Set by the front end for the request in progress.
    Seguito seguito;
};

}  // namespace controllo
