#pragma once

#include <string>
#include <vector>

namespace controllo::prova {

struct EsitoProcesso {
    std::string uscita;
    std::string errori;
    int stato = -1;          // exit status, or -1 when ended by a signal
    bool segnale = false;
};

// Runs the built helper with `argomenti`, feeding `ingresso` on stdin, without DISPLAY.
// With `chiudiUscitaDopo` > 0 the reader closes stdout after that many bytes.
EsitoProcesso eseguiHelper(const std::vector<std::string>& argomenti, const std::string& ingresso,
                           std::size_t chiudiUscitaDopo = 0);

}  // namespace controllo::prova
