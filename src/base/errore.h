#pragma once

#include <stdexcept>
#include <string>

namespace controllo {

// The one failure record meant for the person; thrown, and caught only by the request loop.
struct Errore {
    std::string codice;
    std::string messaggio;
};

// A failure of the platform that has no code of its own: the loop reports it as "nativo".
struct ErroreNativo : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace controllo
