#include "input/tastiera.h"

#include "protocol/errore.h"

namespace controllo {

void tastiera(Contesto&, const Target&, const Valore&) {
    throw ErroreNativo("I comandi \"digita\" e \"tasti\" non sono ancora disponibili.");
}

}  // namespace controllo
