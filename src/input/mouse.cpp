#include "input/mouse.h"

#include "protocol/errore.h"

namespace controllo {

void mouse(Contesto&, const Target&, const Valore&) {
    throw ErroreNativo("Il comando \"mouse\" non è ancora disponibile.");
}

}  // namespace controllo
