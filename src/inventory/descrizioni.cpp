#include "inventory/descrizioni.h"

#include "protocol/errore.h"

namespace controllo {

Valore elenco(Contesto&, bool) { return Valore::array(); }

Valore finestraDescritta(Contesto&, const Target&) {
    throw ErroreNativo("Il comando \"posizione\" non è ancora disponibile.");
}

}  // namespace controllo
