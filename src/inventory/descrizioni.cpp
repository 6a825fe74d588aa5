#include "inventory/descrizioni.h"

#include "base/geometria.h"
#include "base/lettori.h"
#include "base/oggetti.h"
#include "inventory/ruolo.h"
#include "inventory/unicode.h"

namespace controllo {

namespace {

constexpr double larghezzaMinima = 120;
constexpr double altezzaMinima = 100;

// A program that cannot be found again by its key is described from the window list.
SchedaProgramma sostituta(const FinestraGrezza& finestra, const std::string& chiave) {
    return SchedaProgramma{chiave, testo(finestra.info, chiaveProprietario), ""};
}

bool diProva(const Contesto& contesto, const FinestraGrezza& f, bool includiProva) {
    return includiProva && f.pid == contesto.genitore && equivalenti(titoloFinestra(f), titoloProva);
}

// The window-list tests, which cost no workspace or accessibility query.
bool daMostrare(const Contesto& contesto, const FinestraGrezza& f, bool includiProva) {
    const std::int64_t livello = intero(f.info, chiaveLivello).value_or(0);
    if ((f.pid == contesto.genitore && !diProva(contesto, f, includiProva)) || livello != 0) return false;
    if (spoglia(titoloFinestra(f)).empty()) return false;
    return larghezza(f.bounds) >= larghezzaMinima && altezza(f.bounds) >= altezzaMinima;
}

}  // namespace

Valore descrivi(MemoIdentita& memo, const FinestraGrezza& finestra, const std::string& chiave,
                const std::optional<Rettangolo>& area) {
    const Rettangolo r = area.value_or(finestra.bounds);
    const SchedaProgramma* trovata = memo.programma(chiave);
    const SchedaProgramma scheda = trovata ? SchedaProgramma{} : sostituta(finestra, chiave);
    const SchedaProgramma& p = trovata ? *trovata : scheda;
    Valore d(Valore::value_t::object);
    membroInCoda(d, "altezza", altezza(r));
    membroInCoda(d, "id", std::to_string(finestra.id));
    membroInCoda(d, "larghezza", larghezza(r));
    membroInCoda(d, "nome", p.nome);
    membroInCoda(d, "processo", finestra.pid);
    membroInCoda(d, "programma", comeValore(p));
    membroInCoda(d, "ruolo", ruolo(memo, finestra));
    membroInCoda(d, "titolo", titoloFinestra(finestra));
    membroInCoda(d, "x", r.x);
    membroInCoda(d, "y", r.y);
    return d;
}

Valore elenco(MemoIdentita& memo, bool includiProva) {
    Contesto& contesto = memo.contesto();
    std::vector<FinestraGrezza> finestre = grezze(contesto);
    Valore voci = Valore::array();
    voci.get_ref<Valore::array_t&>().reserve(finestre.size());
    // Each window is let go once seen, so the memory of its dictionary serves the next
    // description instead of being given back all at once at the end.
    for (auto& voce : finestre) {
        const FinestraGrezza f = std::move(voce);
        if (!daMostrare(contesto, f, includiProva)) continue;
        const auto& scheda = memo.identita(f.pid);
        if (scheda) voci.push_back(descrivi(memo, f, scheda->chiave));
    }
    return voci;
}

}  // namespace controllo
