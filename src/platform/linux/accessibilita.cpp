#include "platform/linux/accessibilita.h"

#include "platform/vocabolario.h"

namespace controllo::linuxcomune {

namespace {

// The kind of element above `bitSpecieAX`, the pid or window number below.
constexpr std::uint64_t specieApplicazione = 1;
constexpr std::uint64_t specieFinestra = 2;

std::optional<std::uint64_t> numeroDi(ElementoAX e, std::uint64_t specie) {
    if (specieAX(e.rif) != specie || numeroAX(e.rif) == 0) return std::nullopt;
    return numeroAX(e.rif);
}

}  // namespace

ElementoAX elementoApplicazione(std::int32_t pid) {
    return ElementoAX{pid > 0 ? rifAX(specieApplicazione, static_cast<std::uint64_t>(pid)) : 0};
}

ElementoAX elementoFinestra(std::uint64_t numero) { return ElementoAX{rifAX(specieFinestra, numero)}; }

std::optional<std::int32_t> pidApplicazioneAX(ElementoAX elemento) {
    if (const auto n = numeroDi(elemento, specieApplicazione)) return static_cast<std::int32_t>(*n);
    return std::nullopt;
}

std::optional<std::uint64_t> numeroFinestraAX(ElementoAX elemento) { return numeroDi(elemento, specieFinestra); }

RispostaAX attributoApplicazione(const std::string& nome,
                                 const std::function<std::optional<Applicazione>()>& applicazione,
                                 const std::function<FinestreApplicazioneAX()>& finestre) {
    if (nome == attributoRuolo) return {ErroreAX::nessuno, std::string(ruoloApplicazione)};
    if (nome == attributoTitolo) {
        const auto a = applicazione();
        return a && a->nomeLocalizzato ? RispostaAX{ErroreAX::nessuno, *a->nomeLocalizzato}
                                       : RispostaAX{ErroreAX::nessunValore, {}};
    }
    if (nome != attributoFinestraFocalizzata && nome != attributoFinestre)
        return {ErroreAX::attributoNonSupportato, {}};
    const auto sue = finestre();
    if (nome == attributoFinestre) {
        std::vector<ElementoAX> elementi;
        for (const auto f : sue.finestre) elementi.push_back(elementoFinestra(f));
        return {ErroreAX::nessuno, elementi};
    }
    return sue.attiva ? RispostaAX{ErroreAX::nessuno, elementoFinestra(*sue.attiva)}
                      : RispostaAX{ErroreAX::nessunValore, {}};
}

RispostaAX attributoFinestra(const std::string& nome, const FinestraAX& f) {
    if (nome == attributoRuolo) return {ErroreAX::nessuno, std::string(ruoloFinestra)};
    if (nome == attributoTitolo) return {ErroreAX::nessuno, f.titolo};
    if (nome == attributoPosizione) return {ErroreAX::nessuno, ValoreGeometricoAX{tipoPuntoAX, f.area.x, f.area.y}};
    if (nome == attributoDimensione)
        return {ErroreAX::nessuno, ValoreGeometricoAX{tipoDimensioneAX, f.area.larghezza, f.area.altezza}};
    if (nome == attributoGenitore)
        return f.genitore ? RispostaAX{ErroreAX::nessuno, elementoFinestra(f.genitore)}
                          : RispostaAX{ErroreAX::nessunValore, {}};
    if (nome == attributoSottoruolo) return {ErroreAX::nessuno, f.sottoruolo};
    return {ErroreAX::attributoNonSupportato, {}};
}

}  // namespace controllo::linuxcomune
