#include "platform/x11/x11.h"

#include "platform/linux/accessibilita.h"

namespace controllo::x11 {

namespace {

xcb_window_t finestraDi(std::uint64_t numero) { return static_cast<xcb_window_t>(numero); }

}  // namespace

ElementoAX PiattaformaX11::applicazioneAX(std::int32_t pid) { return linuxcomune::elementoApplicazione(pid); }

std::optional<std::int32_t> PiattaformaX11::pidAX(ElementoAX elemento) {
    if (const auto pid = linuxcomune::pidApplicazioneAX(elemento)) return pid;
    const auto numero = linuxcomune::numeroFinestraAX(elemento);
    if (!numero) return std::nullopt;
    const auto pid = proprietario(finestraDi(*numero));
    if (pid <= 0) return std::nullopt;
    return pid;
}

ErroreAX PiattaformaX11::azioneAX(ElementoAX elemento, const std::string& azione) {
    const auto numero = linuxcomune::numeroFinestraAX(elemento);
    if (!numero) return ErroreAX::elementoNonValido;
    if (azione != azioneSolleva) return ErroreAX::azioneNonSupportata;
    attivaFinestra(finestraDi(*numero));
    return ErroreAX::nessuno;
}

RispostaAX PiattaformaX11::attributoAX(ElementoAX elemento, const std::string& nome) {
    if (const auto pid = linuxcomune::pidApplicazioneAX(elemento)) return attributoApplicazioneAX(*pid, nome);
    if (const auto numero = linuxcomune::numeroFinestraAX(elemento))
        return attributoFinestraAX(finestraDi(*numero), nome);
    return {ErroreAX::elementoNonValido, {}};
}

RispostaAX PiattaformaX11::attributoApplicazioneAX(std::int32_t pid, const std::string& nome) {
    return linuxcomune::attributoApplicazione(
        nome, [&] { return applicazione(pid); },
        [&] {
            const auto& scansione = specchio();
            linuxcomune::FinestreApplicazioneAX sue;
            for (const auto& f : scansione.finestre) {
                if (f.pid != pid || !f.gestita || f.tipo == TipoFinestra::desktop) continue;
                sue.finestre.push_back(f.id);
                if (f.id == scansione.attiva) sue.attiva = f.id;
            }
            return sue;
        });
}

RispostaAX PiattaformaX11::attributoFinestraAX(xcb_window_t finestra, const std::string& nome) {
    const auto* noto = nelloSpecchio(finestra);
    const auto letta =
        noto ? std::vector{*noto} : descrivi(*x_, {FinestraX{.id = finestra, .cornice = finestra, .gestita = true}});
    if (letta.empty() || letta.front().pid <= 0) return {ErroreAX::elementoNonValido, {}};
    const auto& f = letta.front();
    // The sheet's test may ask the server who owns the parent: only for the attribute it answers.
    return linuxcomune::attributoFinestra(nome, {.titolo = f.titolo,
                                                 .area = f.area,
                                                 .genitore = f.transitoriaPer,
                                                 .sottoruolo = nome == attributoSottoruolo ? sottoruolo(f) : ""});
}

// A modal dialog over a window of its own program is a sheet.
std::string PiattaformaX11::sottoruolo(const FinestraX& f) {
    if (f.tipo == TipoFinestra::dialogo && f.modale && f.transitoriaPer && proprietario(f.transitoriaPer) == f.pid)
        return sottoruoloFoglio;
    if (f.tipo == TipoFinestra::dialogo || f.tipo == TipoFinestra::utilita) return sottoruoloDialogo;
    return sottoruoloStandard;
}

}  // namespace controllo::x11
