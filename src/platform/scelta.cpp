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

// A Wayland session comes first: WAYLAND_DISPLAY names a compositor, whose own toplevels include
// the XWayland windows. One that answers without what the helper needs is kept only when no X
// display answers either, so that its permissions say what it lacks.
std::unique_ptr<Piattaforma> sceltaWayland(bool verifica) {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) return nullptr;
    auto w = wayland::PiattaformaWayland::apri({}, {.verificaSpecchio = verifica});
    if (!w) return nullptr;
    if (w->completa()) return w;
    const char* x = std::getenv("DISPLAY");
    if (x && *x)
        if (auto x11 = x11::PiattaformaX11::apri(nullptr, {.verificaSpecchio = verifica})) return x11;
    return w;
}

}  // namespace

PiattaformaScelta scegliPiattaforma(const std::vector<std::string>& argomenti) {
    if (const auto scenario = valoreDopo(argomenti, "--simulazione")) {
        try {
            auto desktop = std::make_unique<simulata::Desktop>(simulata::modelloDaFile(*scenario));
            desktop->modello.registra = false;
            if (const auto registro = valoreDopo(argomenti, "--registro")) desktop->modello.eventi.registro = *registro;
            return {std::move(desktop), std::nullopt};
        } catch (const std::exception& e) {
            return {std::make_unique<PiattaformaAssente>(), std::string(e.what())};
        }
    }
    const bool verifica = presente(argomenti, "--verifica-specchio");
    if (auto w = sceltaWayland(verifica)) return {std::make_unique<RipiegoSenzaDisplay>(std::move(w)), std::nullopt};
    const x11::OpzioniX11 opzioni{.verificaSpecchio = verifica};
    if (auto x = x11::PiattaformaX11::apri(nullptr, opzioni))
        return {std::make_unique<RipiegoSenzaDisplay>(std::move(x)), std::nullopt};
    return {std::make_unique<PiattaformaAssente>(), std::nullopt};
}

}  // namespace controllo
