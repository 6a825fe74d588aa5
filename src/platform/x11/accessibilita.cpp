#include "platform/x11/x11.h"

namespace controllo::x11 {

namespace {

// Accessibility elements name an application by its pid or a window by its id.
constexpr std::uint64_t specieApplicazione = 1ull << 40;
constexpr std::uint64_t specieFinestra = 2ull << 40;
constexpr std::uint64_t maschera = (1ull << 40) - 1;

constexpr int erroreElemento = -25202;      // kAXErrorInvalidUIElement
constexpr int erroreAttributo = -25205;     // kAXErrorAttributeUnsupported
constexpr int erroreAzione = -25206;        // kAXErrorActionUnsupported
constexpr int erroreNessunValore = -25212;  // kAXErrorNoValue

ElementoAX elementoFinestra(xcb_window_t f) { return ElementoAX{specieFinestra | f}; }

bool diSpecie(ElementoAX e, std::uint64_t specie) { return (e.rif & ~maschera) == specie && (e.rif & maschera); }

xcb_window_t finestraDi(ElementoAX e) { return static_cast<xcb_window_t>(e.rif & maschera); }

}  // namespace

ElementoAX PiattaformaX11::applicazioneAX(std::int32_t pid) {
    return ElementoAX{pid > 0 ? specieApplicazione | static_cast<std::uint64_t>(pid) : 0};
}

std::optional<std::int32_t> PiattaformaX11::pidAX(ElementoAX elemento) {
    if (diSpecie(elemento, specieApplicazione)) return static_cast<std::int32_t>(elemento.rif & maschera);
    if (!diSpecie(elemento, specieFinestra)) return std::nullopt;
    const auto pid = proprietario(finestraDi(elemento));
    if (pid <= 0) return std::nullopt;
    return pid;
}

int PiattaformaX11::azioneAX(ElementoAX elemento, const std::string& azione) {
    if (!diSpecie(elemento, specieFinestra)) return erroreElemento;
    if (azione != "AXRaise") return erroreAzione;
    attivaFinestra(finestraDi(elemento));
    return 0;
}

RispostaAX PiattaformaX11::attributoAX(ElementoAX elemento, const std::string& nome) {
    if (diSpecie(elemento, specieApplicazione))
        return attributoApplicazioneAX(static_cast<std::int32_t>(elemento.rif & maschera), nome);
    if (diSpecie(elemento, specieFinestra)) return attributoFinestraAX(finestraDi(elemento), nome);
    return {erroreElemento, {}};
}

RispostaAX PiattaformaX11::attributoApplicazioneAX(std::int32_t pid, const std::string& nome) {
    if (nome == "AXRole") return {0, std::string("AXApplication")};
    if (nome == "AXTitle") {
        const auto a = applicazione(pid);
        return a && a->nomeLocalizzato ? RispostaAX{0, *a->nomeLocalizzato} : RispostaAX{erroreNessunValore, {}};
    }
    if (nome != "AXFocusedWindow" && nome != "AXWindows") return {erroreAttributo, {}};
    const auto& scansione = specchio();
    std::vector<ElementoAX> sue;
    bool attiva = false;
    for (const auto& f : scansione.finestre) {
        if (f.pid != pid || !f.gestita || f.tipo == TipoFinestra::desktop) continue;
        sue.push_back(elementoFinestra(f.id));
        attiva = attiva || f.id == scansione.attiva;
    }
    if (nome == "AXWindows") return {0, sue};
    return attiva ? RispostaAX{0, elementoFinestra(scansione.attiva)} : RispostaAX{erroreNessunValore, {}};
}

RispostaAX PiattaformaX11::attributoFinestraAX(xcb_window_t finestra, const std::string& nome) {
    const auto* noto = nelloSpecchio(finestra);
    const auto f = noto ? *noto : descrivi(*x_, {FinestraX{.id = finestra, .cornice = finestra, .gestita = true}}).front();
    if (f.pid <= 0) return {erroreElemento, {}};
    if (nome == "AXRole") return {0, std::string("AXWindow")};
    if (nome == "AXTitle") return {0, f.titolo};
    if (nome == "AXPosition") return {0, ValoreGeometricoAX{tipoPuntoAX, f.area.x, f.area.y}};
    if (nome == "AXSize") return {0, ValoreGeometricoAX{tipoDimensioneAX, f.area.larghezza, f.area.altezza}};
    if (nome == "AXParent")
        return f.transitoriaPer ? RispostaAX{0, elementoFinestra(f.transitoriaPer)} : RispostaAX{erroreNessunValore, {}};
    if (nome == "AXSubrole") return {0, sottoruolo(f)};
    return {erroreAttributo, {}};
}

// A modal dialog over a window of its own program is a sheet.
std::string PiattaformaX11::sottoruolo(const FinestraX& f) {
    if (f.tipo == TipoFinestra::dialogo && f.modale && f.transitoriaPer && proprietario(f.transitoriaPer) == f.pid)
        return "AXSheet";
    if (f.tipo == TipoFinestra::dialogo || f.tipo == TipoFinestra::utilita) return "AXDialog";
    return "AXStandardWindow";
}

}  // namespace controllo::x11
