#include "activation/gruppo.h"

#include <algorithm>

#include "base/errore.h"
#include "base/geometria.h"
#include "base/lettori.h"
#include "inventory/ruolo.h"
#include "inventory/unicode.h"

namespace controllo {

namespace {

// The parent's test window can be targeted without its other titled windows.
void regolaDiProva(std::vector<FinestraGrezza>& finestre, std::int32_t genitore) {
    const bool prova = std::any_of(finestre.begin(), finestre.end(),
                                   [&](const FinestraGrezza& f) { return f.pid == genitore && titoloDiProva(f); });
    if (!prova) return;
    std::erase_if(finestre, [&](const FinestraGrezza& f) {
        return f.pid == genitore && !titoloDiProva(f) && !titoloFinestra(f).empty();
    });
}

std::size_t posizioneScelta(const std::vector<FinestraGrezza>& finestre, const std::optional<std::uint32_t>& numero) {
    if (!numero) return 0;
    const auto it =
        std::find_if(finestre.begin(), finestre.end(), [&](const FinestraGrezza& f) { return f.id == *numero; });
    return it == finestre.end() ? 0 : static_cast<std::size_t>(it - finestre.begin());
}

bool sottostanteAdatta(const FinestraGrezza& f, Punto c, double area) {
    const auto livello = intero(f.info, chiaveLivello);
    return livello && *livello == 0 && contiene(f.bounds, c) && superficie(f.bounds) > area;
}

// A sheet, dialog or menu belongs over the first larger ordinary window behind its centre.
const FinestraGrezza& principale(MemoIdentita& memo, const std::vector<FinestraGrezza>& finestre, std::size_t k) {
    const FinestraGrezza& scelta = finestre[k];
    if (ruolo(memo, scelta) == "finestra") return scelta;
    const Punto c = centro(scelta.bounds);
    const double area = superficie(scelta.bounds);
    for (std::size_t i = k + 1; i < finestre.size(); ++i)
        if (sottostanteAdatta(finestre[i], c, area)) return finestre[i];
    return scelta;
}

Rettangolo areaDi(const std::vector<FinestraGrezza>& elementi) {
    Rettangolo area = elementi.front().bounds;
    for (std::size_t i = 1; i < elementi.size(); ++i) area = unione(area, elementi[i].bounds);
    return area;
}

}  // namespace

bool titoloDiProva(const FinestraGrezza& f) { return iniziaCon(titoloFinestra(f), titoloProva); }

std::vector<FinestraGrezza> finoA(const std::vector<FinestraGrezza>& finestre, std::uint32_t numeroPrincipale) {
    const auto m = std::find_if(finestre.begin(), finestre.end(),
                                [&](const FinestraGrezza& f) { return f.id == numeroPrincipale; });
    if (m == finestre.end()) throw Errore{"finestra_chiusa", "La finestra attiva non è più disponibile."};
    return std::vector<FinestraGrezza>(finestre.begin(), m + 1);
}

GruppoFinestre gruppo(MemoIdentita& memo, const Target& target) {
    Contesto& contesto = memo.contesto();
    std::vector<FinestraGrezza> tutte;
    for (auto& f : grezze(contesto))
        if (stessoProgramma(memo, f, target.chiave)) tutte.push_back(std::move(f));
    regolaDiProva(tutte, contesto.genitore);
    if (tutte.empty()) throw Errore{"finestra_chiusa", "Il programma non ha finestre visibili: aprine una e riprova."};
    const std::size_t k = posizioneScelta(tutte, target.finestra);
    std::vector<FinestraGrezza> elementi = finoA(tutte, principale(memo, tutte, k).id);
    const Rettangolo area = areaDi(elementi);
    FinestraGrezza attiva = tutte[k];
    return GruppoFinestre{std::move(elementi), area, std::move(attiva), std::move(tutte)};
}

}  // namespace controllo
