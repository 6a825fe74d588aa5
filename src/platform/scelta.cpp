#include "platform/scelta.h"

#include <algorithm>
#include <exception>

#include "platform/nessuna/assente.h"
#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"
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
    const x11::OpzioniX11 opzioni{.verificaSpecchio = presente(argomenti, "--verifica-specchio")};
    if (auto x = x11::PiattaformaX11::apri(nullptr, opzioni)) return {std::move(x), std::nullopt};
    return {std::make_unique<PiattaformaAssente>(), std::nullopt};
}

}  // namespace controllo
