#pragma once

#include <string>
#include <vector>

#include "base/contesto.h"

namespace controllo {

// Start-up: keeps the memory of large replies mapped between requests, reads --genitore,
// stamps the last synthetic input ten seconds back and fills the key table.
Contesto avvio(Piattaforma& piattaforma, std::vector<std::string> argomenti);

}  // namespace controllo
