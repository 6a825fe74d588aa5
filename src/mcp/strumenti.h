#pragma once

// The tools the MCP front end offers: how they are described to a client, how a call becomes a
// request of the core with the configuration's allow-list in it, and how the core's reply
// becomes a tool result.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/contesto.h"

namespace controllo::mcp {

// The "tools" of a tools/list result.
const Valore& elencoStrumenti();

bool strumentoNoto(std::string_view nome);

// The core's request for a call of the tool `nome`: its arguments under the commands' own
// field names, and "consentiti" from the command line, never from the model. Throws an
// `Errore` for an argument the tool does not have and for a targeted tool without a program.
Valore richiestaDa(std::string_view nome, const Valore& argomenti, const std::vector<std::string>& consentiti);

// The tool result for the core's reply (`esito`, with "ok"): its fields as structured content
// and as one text item, a capture's picture as an image item, a failure's Italian text with its
// "codice" in `_meta`. "programmi" and "finestre" are narrowed to what the configuration allows.
Valore risultatoStrumento(Piattaforma& piattaforma, std::string_view nome, Valore esito,
                          const std::vector<std::string>& consentiti);

}  // namespace controllo::mcp
