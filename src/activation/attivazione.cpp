#include "activation/attivazione.h"

#include "protocol/errore.h"

namespace controllo {

void richiediAccessibilita(Contesto&) {}

void attiva(Contesto&, const Target&) { throw ErroreNativo("Il comando \"attiva\" non è ancora disponibile."); }

void fuoco(Contesto&, const Target&) {}

}  // namespace controllo
