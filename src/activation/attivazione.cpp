#include "activation/attivazione.h"

#include "base/errore.h"
#include "inventory/finestre.h"
#include "inventory/memo.h"
#include "inventory/ruolo.h"
#include "inventory/unicode.h"

namespace controllo {

namespace {

constexpr std::int64_t pausaAssestamento = 180000;

std::optional<std::int32_t> processoDelProgramma(MemoIdentita& memo, const std::string& chiave) {
    for (const auto& app : memo.contesto().piattaforma.applicazioni())
        if (memo.haChiave(app.pid, chiave)) return app.pid;
    return std::nullopt;
}

// The window the target names is raised within its own process, which for an attached
// panel is not the program's.
void sollevaFinestra(MemoIdentita& memo, const Target& target) {
    Contesto& contesto = memo.contesto();
    for (const auto& f : grezze(contesto)) {
        if (f.id != *target.finestra || !stessoProgramma(memo, f, target.chiave)) continue;
        const std::string titolo = titoloFinestra(f);
        for (const auto& e : finestreAX(contesto, f.pid))
            if (equivalenti(titoloAX(contesto, e), titolo)) {
                contesto.piattaforma.azioneAX(e, azioneSolleva);
                return;
            }
        return;
    }
}

}  // namespace

void richiediAccessibilita(Contesto& contesto) {
    if (!contesto.piattaforma.accessibilitaConcessa())
        throw Errore{"accessibilita", contesto.piattaforma.messaggioAccessibilita()};
}

void attiva(MemoIdentita& memo, const Target& target) {
    Contesto& contesto = memo.contesto();
    richiediAccessibilita(contesto);
    const auto pid = processoDelProgramma(memo, target.chiave);
    if (!pid) throw Errore{"finestra_chiusa", "Il programma scelto non è più aperto."};
    contesto.piattaforma.attivaApplicazione(*pid);
    if (target.finestra) sollevaFinestra(memo, target);
    contesto.piattaforma.dormi(pausaAssestamento);
    fuoco(memo, target);
}

// The frontmost process is asked for afresh; the identities of processes already seen in
// this request are not, since a process keeps its program for its life.
void fuoco(MemoIdentita& memo, const Target& target) {
    const auto frontale = memo.contesto().piattaforma.frontale();
    if (frontale && (memo.haChiave(*frontale, target.chiave) || allegata(memo, *frontale, target.chiave))) return;
    throw Errore{"fuoco_cambiato", "Il programma scelto non è in primo piano."};
}

}  // namespace controllo
