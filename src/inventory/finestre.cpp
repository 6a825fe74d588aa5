#include "inventory/finestre.h"

#include <cmath>

#include "base/lettori.h"

namespace controllo {

namespace {

// A rectangle dictionary holds the four numbers X, Y, Width and Height.
std::optional<Rettangolo> rettangoloDa(const Valore& dizionario) {
    if (!dizionario.is_object()) return std::nullopt;
    double valori[4];
    const char* chiavi[4] = {latoX, latoY, latoLarghezza, latoAltezza};
    for (int i = 0; i < 4; ++i) {
        const auto it = dizionario.find(chiavi[i]);
        if (it == dizionario.end() || !it->is_number()) return std::nullopt;
        valori[i] = it->get<double>();
    }
    return Rettangolo{valori[0], valori[1], valori[2], valori[3]};
}

// Numbers the window server cannot give (outside the field's range) name no window.
std::optional<std::uint32_t> numeroFinestra(const Valore& info) {
    const auto n = numero(info, chiaveNumero);
    if (!n || !(*n > -1.0 && *n < 4294967296.0)) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

std::optional<std::int32_t> pidProprietario(const Valore& info) {
    const auto n = numero(info, chiavePid);
    if (!n || !(*n > -2147483649.0 && *n < 2147483648.0)) return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

bool visibile(const Valore& info, const Rettangolo& r) {
    const auto alfa = numero(info, chiaveAlfa);
    if (alfa && !(*alfa > 0)) return false;
    return std::fabs(r.larghezza) > 0 && std::fabs(r.altezza) > 0;
}

std::optional<FinestraGrezza> grezzaDa(Valore& info) {
    if (!info.is_object()) return std::nullopt;
    const auto id = numeroFinestra(info);
    if (!id) return std::nullopt;
    const auto pid = pidProprietario(info);
    if (!pid) return std::nullopt;
    const auto* bounds = campo(info, chiaveBounds);
    if (!bounds) return std::nullopt;
    const auto r = rettangoloDa(*bounds);
    if (!r || !visibile(info, *r)) return std::nullopt;
    return FinestraGrezza{*id, *pid, *r, std::move(info)};
}

}  // namespace

std::vector<FinestraGrezza> grezze(Contesto& contesto) {
    std::vector<FinestraGrezza> finestre;
    auto elenco = contesto.piattaforma.elencoFinestre();
    if (!elenco || !elenco->is_array()) return finestre;
    finestre.reserve(elenco->size());
    for (auto& info : *elenco)
        if (auto f = grezzaDa(info)) finestre.push_back(std::move(*f));
    return finestre;
}

std::optional<OggettoAX> attributoAX(Contesto& contesto, ElementoAX elemento, const std::string& nome) {
    auto risposta = contesto.piattaforma.attributoAX(elemento, nome);
    if (risposta.errore != ErroreAX::nessuno || std::holds_alternative<std::monostate>(risposta.valore))
        return std::nullopt;
    return std::move(risposta.valore);
}

std::string titoloAX(Contesto& contesto, ElementoAX elemento) {
    const auto titolo = attributoAX(contesto, elemento, attributoTitolo);
    if (!titolo || !std::holds_alternative<std::string>(*titolo)) return {};
    return std::get<std::string>(*titolo);
}

std::vector<ElementoAX> finestreAX(Contesto& contesto, std::int32_t pid) {
    const ElementoAX app = contesto.piattaforma.applicazioneAX(pid);
    if (const auto focalizzata = attributoAX(contesto, app, attributoFinestraFocalizzata);
        focalizzata && std::holds_alternative<ElementoAX>(*focalizzata))
        return {std::get<ElementoAX>(*focalizzata)};
    if (auto tutte = attributoAX(contesto, app, attributoFinestre);
        tutte && std::holds_alternative<std::vector<ElementoAX>>(*tutte))
        return std::get<std::vector<ElementoAX>>(std::move(*tutte));
    return {};
}

const std::string& titoloFinestra(const FinestraGrezza& finestra) {
    static const std::string vuoto;
    const Valore* titolo = campo(finestra.info, chiaveTitolo);
    return titolo && titolo->is_string() ? titolo->get_ref<const std::string&>() : vuoto;
}

}  // namespace controllo
