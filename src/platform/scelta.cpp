#include "platform/scelta.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "platform/nessuna/assente.h"
#include "platform/nessuna/ripiego.h"
#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"
#include "platform/wayland/wayland.h"
#include "platform/x11/x11.h"

namespace controllo {

namespace {

std::optional<std::string> valoreDopo(const std::vector<std::string>& argomenti, const std::string& nome) {
    for (std::size_t i = 1; i + 1 < argomenti.size(); ++i)
        if (argomenti[i] == nome) return argomenti[i + 1];
    return std::nullopt;
}

bool presente(const std::vector<std::string>& argomenti, const std::string& nome) {
    return std::find(argomenti.begin() + (argomenti.empty() ? 0 : 1), argomenti.end(), nome) != argomenti.end();
}

std::string variabile(const char* nome) {
    const char* v = std::getenv(nome);
    return v ? v : "";
}

// "DISPLAY=:0", or that it is not set.
std::string come(const char* nome) {
    const std::string v = variabile(nome);
    return v.empty() ? std::string(nome) + " non è impostata" : std::string(nome) + "=" + v;
}

PiattaformaScelta reale(std::unique_ptr<Piattaforma> backend, std::string nome, std::string motivo) {
    return {std::make_unique<RipiegoSenzaDisplay>(std::move(backend)), std::nullopt, std::move(nome),
            std::move(motivo)};
}

PiattaformaScelta nessuna(std::string motivo) {
    return {std::make_unique<PiattaformaAssente>(), std::nullopt, "nessuna", std::move(motivo)};
}

PiattaformaScelta simulazione(const std::vector<std::string>& argomenti, const std::string& scenario) {
    try {
        auto desktop = std::make_unique<simulata::Desktop>(simulata::modelloDaFile(scenario));
        desktop->modello.registra = false;
        if (const auto registro = valoreDopo(argomenti, "--registro")) desktop->modello.eventi.registro = *registro;
        return {std::move(desktop), std::nullopt, "simulata",
                "--simulazione chiede il desktop simulato di " + scenario + "."};
    } catch (const std::exception& e) {
        return {std::make_unique<PiattaformaAssente>(), std::string(e.what()), "nessuna",
                "Lo scenario di --simulazione non si carica."};
    }
}

std::unique_ptr<Piattaforma> apriX11(bool verifica) {
    return x11::PiattaformaX11::apri(nullptr, {.verificaSpecchio = verifica});
}

std::unique_ptr<wayland::PiattaformaWayland> apriWayland(bool verifica) {
    if (variabile("WAYLAND_DISPLAY").empty()) return nullptr;
    return wayland::PiattaformaWayland::apri({}, {.verificaSpecchio = verifica});
}

// The session's own desktop. A Wayland session comes first: WAYLAND_DISPLAY names a
// compositor, whose own toplevels include the XWayland windows, which the X display alone would
// show. A compositor that answers without what the helper needs is kept only when no X display
// answers either, so that its permissions say what it lacks.
PiattaformaScelta dellaSessione(bool verifica) {
    auto wl = apriWayland(verifica);
    if (wl && wl->completa())
        return reale(std::move(wl), "wayland",
                     come("WAYLAND_DISPLAY") + ": il compositore offre tutto quello che serve.");
    if (auto x11 = apriX11(verifica)) {
        const std::string prima =
            wl ? "al compositore di " + come("WAYLAND_DISPLAY") + " manca qualcosa"
               : (variabile("WAYLAND_DISPLAY").empty() ? come("WAYLAND_DISPLAY")
                                                       : "nessun compositore risponde su " + come("WAYLAND_DISPLAY"));
        return reale(std::move(x11), "x11", "Il display X risponde (" + come("DISPLAY") + "); " + prima + ".");
    }
    if (wl)
        return reale(std::move(wl), "wayland",
                     "Al compositore di " + come("WAYLAND_DISPLAY") + " manca qualcosa, e nessun display X risponde.");
    return nessuna("Nessun desktop risponde: " + come("WAYLAND_DISPLAY") + ", " + come("DISPLAY") + ".");
}

// --piattaforma: the backend named, or none when its desktop does not answer.
PiattaformaScelta imposta(const std::string& nome, bool verifica) {
    const std::string motivo = "--piattaforma " + nome + " lo impone";
    if (nome == "nessuna") return nessuna(motivo + ".");
    if (nome == "x11") {
        if (auto x = apriX11(verifica)) return reale(std::move(x), nome, motivo + ".");
        return nessuna(motivo + ", ma il display X non risponde (" + come("DISPLAY") + ").");
    }
    if (nome == "wayland") {
        if (auto w = apriWayland(verifica)) return reale(std::move(w), nome, motivo + ".");
        return nessuna(motivo + ", ma nessun compositore risponde (" + come("WAYLAND_DISPLAY") + ").");
    }
    auto scelta = nessuna(motivo + ", ma non è una piattaforma: x11, wayland o nessuna.");
    scelta.errore = "Piattaforma sconosciuta: \"" + nome + "\" (si può chiedere x11, wayland o nessuna).";
    return scelta;
}

}  // namespace

PiattaformaScelta scegliPiattaforma(const std::vector<std::string>& argomenti) {
    if (const auto scenario = valoreDopo(argomenti, "--simulazione")) return simulazione(argomenti, *scenario);
    const bool verifica = presente(argomenti, "--verifica-specchio");
    if (const auto nome = valoreDopo(argomenti, "--piattaforma")) return imposta(*nome, verifica);
    return dellaSessione(verifica);
}

Valore descrizioneScelta(const PiattaformaScelta& scelta) {
    return Valore{{"piattaforma", scelta.nome}, {"motivo", scelta.motivo}};
}

}  // namespace controllo
