#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"
#include "protocol/ciclo.h"

namespace {

const controllo::simulata::Modello& scenario() {
    static const controllo::simulata::Modello modello =
        controllo::simulata::modelloDaFile(std::string(CONTROLLO_RADICE) + "/examples/scrivania.json");
    return modello;
}

}  // namespace

// Every line of the input goes through the request loop over a fresh copy of the example desktop.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t lunghezza) {
    controllo::simulata::Desktop desktop(scenario());
    auto contesto = controllo::avvio(desktop, {"controllo", "--genitore", "400"});
    const std::string ingresso(reinterpret_cast<const char*>(dati), lunghezza);
    std::size_t inizio = 0;
    while (inizio <= ingresso.size()) {
        const std::size_t fine = std::min(ingresso.find('\n', inizio), ingresso.size());
        const std::string risposta = controllo::rispondi(contesto, ingresso.substr(inizio, fine - inizio));
        if (risposta.empty() || risposta.find('\n') != std::string::npos) __builtin_trap();
        inizio = fine + 1;
    }
    return 0;
}
