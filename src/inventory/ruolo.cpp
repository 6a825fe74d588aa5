#include "inventory/ruolo.h"

#include <algorithm>
#include <cmath>

#include "base/geometria.h"
#include "base/lettori.h"
#include "inventory/unicode.h"

namespace controllo {

namespace {

constexpr double tolleranza = 3;
constexpr int livelliAllegata = 12;

std::optional<ValoreGeometricoAX> geometriaAX(Contesto& contesto, ElementoAX e, const char* nome, int tipo) {
    const auto valore = attributoAX(contesto, e, nome);
    if (!valore || !std::holds_alternative<ValoreGeometricoAX>(*valore)) return std::nullopt;
    const auto& g = std::get<ValoreGeometricoAX>(*valore);
    if (g.tipo != tipo) return std::nullopt;
    return g;
}

// A NaN on either side fails the comparison, as it should.
bool vicini(double a, double b) { return std::fabs(a - b) <= tolleranza; }

std::optional<Rettangolo> postoAX(Contesto& contesto, ElementoAX e) {
    const auto posizione = geometriaAX(contesto, e, attributoPosizione, tipoPuntoAX);
    if (!posizione) return std::nullopt;
    const auto dimensione = geometriaAX(contesto, e, attributoDimensione, tipoDimensioneAX);
    if (!dimensione) return std::nullopt;
    return Rettangolo{posizione->a, posizione->b, dimensione->a, dimensione->b};
}

bool coincidono(const Rettangolo& posto, const Rettangolo& bounds) {
    return vicini(posto.x, bounds.x) && vicini(posto.y, bounds.y) && vicini(posto.larghezza, larghezza(bounds)) &&
           vicini(posto.altezza, altezza(bounds));
}

bool coincide(Contesto& contesto, ElementoAX e, const Rettangolo& bounds) {
    const auto posto = postoAX(contesto, e);
    return posto && coincidono(*posto, bounds);
}

std::string ruoloDaSottoruolo(const std::string& s) {
    return contieneSenzaMaiuscole(s, "sheet") ? "foglio" : "dialogo";
}

bool decisivo(const std::string& sottoruolo) { return !sottoruolo.empty() && sottoruolo != sottoruoloStandard; }

std::string sottoruolo(Contesto& contesto, ElementoAX e) {
    auto valore = attributoAX(contesto, e, attributoSottoruolo);
    if (!valore || !std::holds_alternative<std::string>(*valore)) return {};
    return std::get<std::string>(std::move(*valore));
}

bool pannelloDiServizio(Contesto& contesto, std::int32_t pid) {
    const auto app = contesto.piattaforma.applicazione(pid);
    return app && app->identificatoreBundle &&
           *app->identificatoreBundle == contesto.piattaforma.identificatorePannelli();
}

std::vector<ElementoAX> genitori(Contesto& contesto, const std::vector<ElementoAX>& livello) {
    std::vector<ElementoAX> sopra;
    for (const auto& e : livello) {
        const auto genitore = attributoAX(contesto, e, attributoGenitore);
        if (genitore && std::holds_alternative<ElementoAX>(*genitore)) sopra.push_back(std::get<ElementoAX>(*genitore));
    }
    return sopra;
}

bool livelloDelProgramma(MemoIdentita& memo, const std::vector<ElementoAX>& livello, const std::string& chiave) {
    for (const auto& e : livello) {
        const std::int32_t pid = memo.contesto().piattaforma.pidAX(e).value_or(-1);
        if (pid > 0 && memo.haChiave(pid, chiave)) return true;
    }
    return false;
}

// Some element of the chain, `livelliAllegata` levels at most, belongs to the program.
bool catenaDelProgramma(MemoIdentita& memo, std::vector<ElementoAX> livello, const std::string& chiave) {
    for (int i = 0; i < livelliAllegata && !livello.empty(); ++i) {
        if (livelloDelProgramma(memo, livello, chiave)) return true;
        livello = genitori(memo.contesto(), livello);
    }
    return false;
}

// Every accessibility window of the process, not only the focused one.
std::vector<ElementoAX> tutteLeFinestreAX(Contesto& contesto, std::int32_t pid) {
    auto tutte = attributoAX(contesto, contesto.piattaforma.applicazioneAX(pid), attributoFinestre);
    if (tutte && std::holds_alternative<std::vector<ElementoAX>>(*tutte))
        return std::get<std::vector<ElementoAX>>(std::move(*tutte));
    return finestreAX(contesto, pid);
}

std::vector<ElementoAX> elementiDellaFinestra(Contesto& contesto, const FinestraGrezza& finestra) {
    std::vector<ElementoAX> suoi;
    for (const auto& e : tutteLeFinestreAX(contesto, finestra.pid))
        if (coincide(contesto, e, finestra.bounds)) suoi.push_back(e);
    return suoi;
}

}  // namespace

std::string ruolo(Contesto& contesto, const FinestraGrezza& finestra) {
    if (const auto livello = intero(finestra.info, chiaveLivello); livello && *livello != 0) return "menu";
    for (const auto& e : finestreAX(contesto, finestra.pid)) {
        if (!coincide(contesto, e, finestra.bounds)) continue;
        const std::string s = sottoruolo(contesto, e);
        if (decisivo(s)) return ruoloDaSottoruolo(s);
    }
    return "finestra";
}

std::string ruolo(MemoIdentita& memo, const FinestraGrezza& finestra) {
    if (const auto livello = intero(finestra.info, chiaveLivello); livello && *livello != 0) return "menu";
    for (const auto& e : memo.elementiDecisivi(finestra.pid))
        if (coincidono(e.posto, finestra.bounds)) return ruoloDaSottoruolo(e.sottoruolo);
    return "finestra";
}

std::vector<ElementoDecisivo> elementiDecisivi(Contesto& contesto, std::int32_t pid) {
    std::vector<ElementoDecisivo> decisivi;
    for (const auto& e : finestreAX(contesto, pid)) {
        std::string s = sottoruolo(contesto, e);
        if (!decisivo(s)) continue;
        if (const auto posto = postoAX(contesto, e)) decisivi.push_back({*posto, std::move(s)});
    }
    return decisivi;
}

bool allegata(MemoIdentita& memo, std::int32_t pid, const std::string& chiave) {
    Contesto& contesto = memo.contesto();
    return pannelloDiServizio(contesto, pid) && catenaDelProgramma(memo, finestreAX(contesto, pid), chiave);
}

// One service process may show panels for several programs at once, so a panel window
// is matched to its own elements and followed up its own chain only. Elements that share
// its place cannot be told from it: it is attached only when every one of them is.
bool finestraAllegata(MemoIdentita& memo, const FinestraGrezza& finestra, const std::string& chiave) {
    Contesto& contesto = memo.contesto();
    if (!pannelloDiServizio(contesto, finestra.pid)) return false;
    const auto elementi = elementiDellaFinestra(contesto, finestra);
    return !elementi.empty() && std::all_of(elementi.begin(), elementi.end(),
                                            [&](ElementoAX e) { return catenaDelProgramma(memo, {e}, chiave); });
}

bool stessoProgramma(MemoIdentita& memo, const FinestraGrezza& finestra, const std::string& chiave) {
    return memo.haChiave(finestra.pid, chiave) || finestraAllegata(memo, finestra, chiave);
}

}  // namespace controllo
