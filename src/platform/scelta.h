#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo {

// The backend the command line and the environment call for: the simulated desktop of
// --simulazione, else the display, else none. A scenario that cannot be loaded leaves
// the process answering every request with the reason.
struct PiattaformaScelta {
    std::unique_ptr<Piattaforma> piattaforma;
    std::optional<std::string> errore;
};

PiattaformaScelta scegliPiattaforma(const std::vector<std::string>& argomenti);

}  // namespace controllo
