#include "protocol/target.h"

#include <algorithm>
#include <cmath>

#include "base/errore.h"
#include "base/lettori.h"
#include "inventory/identita.h"
#include "inventory/unicode.h"

namespace controllo {

namespace {

Errore erroreFinestra() { return Errore{"finestra", "La finestra scelta non è valida."}; }

// Numbers that do not fit an unsigned 32-bit window number name no window.
std::optional<std::uint32_t> finestraRichiesta(const Valore& richiesta) {
    const auto n = numero(richiesta, "finestra");
    if (!n || !(*n > -1.0 && *n < 4294967296.0)) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

Target perProgramma(const Valore& richiesta, std::string programma) {
    const auto consentiti = elencoTesti(campo(richiesta, "consentiti"));
    const bool ammesso = std::any_of(consentiti.begin(), consentiti.end(),
                                     [&](const std::string& c) { return stessaChiave(c, programma); });
    if (!ammesso) throw Errore{"non_consentito", messaggioNonConsentito};
    return Target{std::move(programma), finestraRichiesta(richiesta), testo(richiesta, "avvio")};
}

Target perFinestraScelta(Contesto& contesto, const Valore& richiesta) {
    const auto id = numero(richiesta, "id");
    if (!id) throw erroreFinestra();
    const auto pid = numero(richiesta, "processo");
    if (!pid) throw erroreFinestra();
    if (!(*id > 0 && *pid > 0)) throw erroreFinestra();
    if (!(*id < 4294967296.0 && *pid < 2147483648.0)) throw erroreFinestra();
    const auto scheda = identita(contesto, static_cast<std::int32_t>(*pid));
    if (!scheda) throw erroreFinestra();
    return Target{scheda->chiave, static_cast<std::uint32_t>(*id), scheda->avvio};
}

}  // namespace

Target targetDa(Contesto& contesto, const Valore& richiesta) {
    std::string programma = testo(richiesta, "programma");
    if (!programma.empty()) return perProgramma(richiesta, std::move(programma));
    return perFinestraScelta(contesto, richiesta);
}

}  // namespace controllo
