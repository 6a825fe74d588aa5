#include "protocol/target.h"

#include <algorithm>
#include <cmath>

#include "activation/gruppo.h"
#include "base/errore.h"
#include "base/lettori.h"
#include "inventory/finestre.h"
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

Target perProgramma(const Piattaforma& piattaforma, const Valore& richiesta, std::string programma) {
    const auto consentiti = elencoTesti(campo(richiesta, "consentiti"));
    const bool ammesso = std::any_of(consentiti.begin(), consentiti.end(),
                                     [&](const std::string& c) { return stessaChiave(piattaforma, c, programma); });
    if (!ammesso) throw Errore{"non_consentito", messaggioNonConsentito};
    return Target{std::move(programma), finestraRichiesta(richiesta), testo(richiesta, "avvio")};
}

// The parent's own windows, where its approval buttons may be, are never a chosen window;
// its test window is, as the window group allows. The same failure as for a window that
// does not exist keeps the parent's pid from being found by probing.
bool delGenitore(Contesto& contesto, std::int32_t pid, std::uint32_t id) {
    if (contesto.genitore <= 0) return false;
    bool suo = pid == contesto.genitore;
    for (const auto& f : grezze(contesto)) {
        if (f.id != id || f.pid != contesto.genitore) continue;
        if (titoloDiProva(f)) return false;
        suo = true;
    }
    return suo;
}

Target perFinestraScelta(Contesto& contesto, const Valore& richiesta) {
    const auto id = numero(richiesta, "id");
    if (!id) throw erroreFinestra();
    const auto pid = numero(richiesta, "processo");
    if (!pid) throw erroreFinestra();
    if (!(*id > 0 && *pid > 0)) throw erroreFinestra();
    if (!(*id < 4294967296.0 && *pid < 2147483648.0)) throw erroreFinestra();
    const auto processo = static_cast<std::int32_t>(*pid);
    const auto finestra = static_cast<std::uint32_t>(*id);
    if (delGenitore(contesto, processo, finestra)) throw erroreFinestra();
    const auto scheda = identita(contesto, processo);
    if (!scheda) throw erroreFinestra();
    return Target{scheda->chiave, finestra, scheda->avvio};
}

}  // namespace

Target targetDa(Contesto& contesto, const Valore& richiesta) {
    std::string programma = testo(richiesta, "programma");
    if (!programma.empty()) return perProgramma(contesto.piattaforma, richiesta, std::move(programma));
    return perFinestraScelta(contesto, richiesta);
}

}  // namespace controllo
