#include "activation/apri.h"

#include <optional>
#include <semaphore>
#include <string>

#include "base/errore.h"
#include "inventory/identita.h"
#include "inventory/percorsi.h"
#include "inventory/unicode.h"

namespace controllo {

namespace {

// A path given by the parent may be launched only when it is the allowed program itself.
std::string percorsoDaAprire(Contesto& contesto, const Target& target) {
    if (!target.avvio.empty()) {
        if (!stessaChiave(contesto.piattaforma, identificaAvvio(contesto, target.avvio).chiave, target.chiave))
            throw Errore{"non_consentito", messaggioNonConsentito};
        return target.avvio;
    }
    const auto scheda = programma(contesto, target.chiave);
    return scheda ? scheda->avvio : std::string();
}

std::optional<std::string> apriEAttendi(Piattaforma& piattaforma, const std::string& percorso) {
    std::counting_semaphore<> fatto(0);
    std::optional<std::string> errore;
    piattaforma.apriApplicazione(percorso, [&](std::optional<std::string> e) {
        errore = std::move(e);
        fatto.release();
    });
    fatto.acquire();
    return errore;
}

}  // namespace

void apri(Contesto& contesto, const Target& target) {
    const std::string percorso = percorsoDaAprire(contesto, target);
    if (percorso.empty()) throw Errore{"programma", "Non conosco il programma da aprire."};
    if (const auto errore = apriEAttendi(contesto.piattaforma, percorsoFile(percorso))) throw ErroreNativo(*errore);
    contesto.piattaforma.dormi(700000);
}

}  // namespace controllo
