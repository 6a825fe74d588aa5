#include "capture/cattura.h"

#include "protocol/errore.h"

namespace controllo {

Valore cattura(Contesto&, const Valore&, const Target&) {
    throw ErroreNativo("Il comando \"cattura\" non è ancora disponibile.");
}

}  // namespace controllo
