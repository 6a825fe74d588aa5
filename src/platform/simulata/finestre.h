#pragma once

#include <optional>

#include "platform/piattaforma.h"

namespace controllo::simulata {

// The window server: its dictionaries front to back, loosely typed as it would give them.
struct ServerFinestre {
    std::optional<Valore> elenco = Valore::array();   // absent: the server answers nothing
};

}  // namespace controllo::simulata
