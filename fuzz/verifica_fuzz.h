#pragma once

#include <string>
#include <vector>

namespace controllo::fuzz {

// Stops the run (with the reply on stderr) when a reply is not one line of JSON with the
// envelope, carries an unknown code, is far too large for its request, or reports under
// "nativo" an error that only a fault can raise: anything but the JSON reader's complaints
// (a malformed line, a number too large for a double) and the launches the desktop fails.
void verificaRisposta(const std::string& risposta, const std::string& riga,
                      const std::vector<std::string>& erroriLancio);

}  // namespace controllo::fuzz
