#include "platform/x11/x11.h"

namespace controllo::x11 {

namespace {

// Accessibility elements name an application by its pid or a window by its id.
constexpr std::uint64_t specieApplicazione = 1;
constexpr std::uint64_t specieFinestra = 2;

ElementoAX elementoFinestra(xcb_window_t f) { return ElementoAX{rifAX(specieFinestra, f)}; }

bool diSpecie(ElementoAX e, std::uint64_t specie) { return specieAX(e.rif) == specie && numeroAX(e.rif) != 0; }

xcb_window_t finestraDi(ElementoAX e) { return static_cast<xcb_window_t>(numeroAX(e.rif)); }

}  // namespace

ElementoAX PiattaformaX11::applicazioneAX(std::int32_t pid) {
    return ElementoAX{pid > 0 ? rifAX(specieApplicazione, static_cast<std::uint64_t>(pid)) : 0};
}

std::optional<std::int32_t> PiattaformaX11::pidAX(ElementoAX elemento) {
    if (diSpecie(elemento, specieApplicazione)) return static_cast<std::int32_t>(numeroAX(elemento.rif));
    if (!diSpecie(elemento, specieFinestra)) return std::nullopt;
    const auto pid = proprietario(finestraDi(elemento));
    if (pid <= 0) return std::nullopt;
    return pid;
}

ErroreAX PiattaformaX11::azioneAX(ElementoAX elemento, const std::string& azione) {
    if (!diSpecie(elemento, specieFinestra)) return ErroreAX::elementoNonValido;
    if (azione != azioneSolleva) return ErroreAX::azioneNonSupportata;
    attivaFinestra(finestraDi(elemento));
    return ErroreAX::nessuno;
}

RispostaAX PiattaformaX11::attributoAX(ElementoAX elemento, const std::string& nome) {
    if (diSpecie(elemento, specieApplicazione))
        return attributoApplicazioneAX(static_cast<std::int32_t>(numeroAX(elemento.rif)), nome);
    if (diSpecie(elemento, specieFinestra)) return attributoFinestraAX(finestraDi(elemento), nome);
    return {ErroreAX::elementoNonValido, {}};
}

RispostaAX PiattaformaX11::attributoApplicazioneAX(std::int32_t pid, const std::string& nome) {
    if (nome == attributoRuolo) return {ErroreAX::nessuno, std::string(ruoloApplicazione)};
    if (nome == attributoTitolo) {
        const auto a = applicazione(pid);
        return a && a->nomeLocalizzato ? RispostaAX{ErroreAX::nessuno, *a->nomeLocalizzato}
                                       : RispostaAX{ErroreAX::nessunValore, {}};
    }
    if (nome != attributoFinestraFocalizzata && nome != attributoFinestre)
        return {ErroreAX::attributoNonSupportato, {}};
    const auto& scansione = specchio();
    std::vector<ElementoAX> sue;
    bool attiva = false;
    for (const auto& f : scansione.finestre) {
        if (f.pid != pid || !f.gestita || f.tipo == TipoFinestra::desktop) continue;
        sue.push_back(elementoFinestra(f.id));
        attiva = attiva || f.id == scansione.attiva;
    }
    if (nome == attributoFinestre) return {ErroreAX::nessuno, sue};
    return attiva ? RispostaAX{ErroreAX::nessuno, elementoFinestra(scansione.attiva)}
                  : RispostaAX{ErroreAX::nessunValore, {}};
}

RispostaAX PiattaformaX11::attributoFinestraAX(xcb_window_t finestra, const std::string& nome) {
    const auto* noto = nelloSpecchio(finestra);
    const auto letta =
        noto ? std::vector{*noto} : descrivi(*x_, {FinestraX{.id = finestra, .cornice = finestra, .gestita = true}});
    if (letta.empty() || letta.front().pid <= 0) return {ErroreAX::elementoNonValido, {}};
    const auto& f = letta.front();
    if (nome == attributoRuolo) return {ErroreAX::nessuno, std::string(ruoloFinestra)};
    if (nome == attributoTitolo) return {ErroreAX::nessuno, f.titolo};
    if (nome == attributoPosizione) return {ErroreAX::nessuno, ValoreGeometricoAX{tipoPuntoAX, f.area.x, f.area.y}};
    if (nome == attributoDimensione)
        return {ErroreAX::nessuno, ValoreGeometricoAX{tipoDimensioneAX, f.area.larghezza, f.area.altezza}};
    if (nome == attributoGenitore)
        return f.transitoriaPer ? RispostaAX{ErroreAX::nessuno, elementoFinestra(f.transitoriaPer)}
                                : RispostaAX{ErroreAX::nessunValore, {}};
    if (nome == attributoSottoruolo) return {ErroreAX::nessuno, sottoruolo(f)};
    return {ErroreAX::attributoNonSupportato, {}};
}

// A modal dialog over a window of its own program is a sheet.
std::string PiattaformaX11::sottoruolo(const FinestraX& f) {
    if (f.tipo == TipoFinestra::dialogo && f.modale && f.transitoriaPer && proprietario(f.transitoriaPer) == f.pid)
        return sottoruoloFoglio;
    if (f.tipo == TipoFinestra::dialogo || f.tipo == TipoFinestra::utilita) return sottoruoloDialogo;
    return sottoruoloStandard;
}

}  // namespace controllo::x11
