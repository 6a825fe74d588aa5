#include "protocol/esegui.h"

#include "activation/apri.h"
#include "activation/attivazione.h"
#include "activation/posizione.h"
#include "base/errore.h"
#include "base/lettori.h"
#include "capture/cattura.h"
#include "input/mouse.h"
#include "input/tastiera.h"
#include "inventory/descrizioni.h"
#include "inventory/identita.h"
#include "inventory/programmi.h"
#include "protocol/target.h"

namespace controllo {

namespace {

std::optional<Valore> senzaTarget(Contesto& contesto, const std::string& comando, const Valore& richiesta) {
    if (comando == "finestre") {
        MemoIdentita memo(contesto);
        return Valore{{"finestre", elenco(memo, booleano(campo(richiesta, "includiProva"), false))}};
    }
    if (comando == "programmi") return Valore{{"programmi", elencoProgrammi(contesto)}};
    if (comando == "identifica")
        return Valore{{"programma", comeValore(identificaAvvio(contesto, testo(richiesta, "avvio")))}};
    if (comando == "richiedi-schermo") return Valore{{"concesso", contesto.piattaforma.richiediSchermo()}};
    return std::nullopt;
}

// One memo of program identities serves the whole request.
Valore conTarget(Contesto& contesto, const std::string& comando, const Valore& richiesta, const Target& target) {
    MemoIdentita memo(contesto);
    if (comando == "posizione") return Valore{{"finestra", finestraDescritta(memo, target)}};
    if (comando == "apri") return (apri(contesto, target), Valore::object());
    if (comando == "attiva") return (attiva(memo, target), Valore::object());
    if (comando == "cattura") return cattura(memo, richiesta, target);
    if (comando == "mouse") return (mouse(memo, target, richiesta), Valore::object());
    if (comando == "digita" || comando == "tasti") return (tastiera(memo, target, richiesta), Valore::object());
    throw Errore{"comando", "Comando non riconosciuto."};
}

}  // namespace

Valore esegui(Contesto& contesto, const Valore& richiesta) {
    const std::string comando = testo(richiesta, "comando");
    if (auto risultato = senzaTarget(contesto, comando, richiesta)) return std::move(*risultato);
    const Target target = targetDa(contesto, richiesta);
    return conTarget(contesto, comando, richiesta, target);
}

}  // namespace controllo
