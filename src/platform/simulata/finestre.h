#pragma once

#include <optional>

#include "platform/piattaforma.h"

namespace controllo::simulata {

// The window server: its dictionaries front to back, loosely typed as it would give them.
struct ServerFinestre {
    std::optional<Valore> elenco = Valore::array();  // absent: the server answers nothing
};

// A program that comes to the front brings all its windows before the others, in their order.
void portaDavanti(ServerFinestre& server, std::int32_t pid);

}  // namespace controllo::simulata
