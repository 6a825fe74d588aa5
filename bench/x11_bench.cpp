// The helper on a virtual X display against the usual X tools, side by side: "cattura" of one
// window against maim writing a JPEG of it, and "finestre" with 40 windows against wmctrl -lpG.
// Every request goes through the running helper's standard input and output, every tool run is a
// whole process, as each is used.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "x11_supporto.h"

namespace controllo::prova {

namespace {

const std::string chiaveCliente() {
    return "linux:exec:" + std::filesystem::canonical(CONTROLLO_CLIENTE_X11).string();
}

// One desktop for the whole run: a screen large enough for the biggest window.
struct Scrivania {
    DisplayVirtuale display{true, "3000x2000x24"};
    std::unique_ptr<VistaX> vista;
    std::unique_ptr<HelperX11> helper;
    CartellaTemporanea cartella;

    Scrivania() {
        if (!display.pronto()) return;
        vista = std::make_unique<VistaX>(display.nome());
        helper = std::make_unique<HelperX11>(display.nome());
    }
};

Scrivania& scrivania() {
    static Scrivania s;
    return s;
}

// What did not come up, for the benchmarks that cannot run without it.
const char* senzaDisplay() {
    const auto& guasto = scrivania().display.guasto();
    return guasto.empty() ? "no virtual display" : guasto.c_str();
}

bool esegui(const std::vector<std::string>& argomenti) { return scrivania().display.esegui(argomenti); }

// A window of the given size, alone on screen; earlier ones are closed.
std::optional<xcb_window_t> finestraSola(int larghezza, int altezza) {
    static std::vector<pid_t> aperti;
    auto& s = scrivania();
    for (auto p : aperti) s.display.termina(p);
    aperti.clear();
    const std::string titolo = "grande " + std::to_string(larghezza);
    aperti.push_back(s.display.cliente(titolo, 0, 0, larghezza, altezza, 0x4477aa).pid);
    return s.vista->finestraTitolata(titolo);
}

void CatturaControllo(benchmark::State& stato) {
    auto& s = scrivania();
    if (!s.helper || !finestraSola(int(stato.range(0)), int(stato.range(1))))
        return stato.SkipWithError(senzaDisplay());
    const Valore richiesta = {{"comando", "cattura"}, {"programma", chiaveCliente()}, {"consentiti", {chiaveCliente()}}};
    for (auto _ : stato) {
        const auto risposta = s.helper->chiedi(richiesta);
        if (!risposta.value("ok", false)) return stato.SkipWithError(risposta.dump().substr(0, 200).c_str());
    }
}

void CatturaMaim(benchmark::State& stato) {
    auto& s = scrivania();
    const auto id = s.helper ? finestraSola(int(stato.range(0)), int(stato.range(1))) : std::nullopt;
    if (!id) return stato.SkipWithError(senzaDisplay());
    const std::string file = s.cartella / "maim.jpg";
    for (auto _ : stato)
        if (!esegui({"maim", "-f", "jpg", "-i", std::to_string(*id), file})) return stato.SkipWithError("maim failed");
}

bool quaranta() {
    static bool pronte = false;
    auto& s = scrivania();
    if (pronte || !s.helper) return pronte;
    finestraSola(200, 100);
    for (int i = 0; i < 39; ++i) s.display.cliente("finestra " + std::to_string(i), 30 * i, 20 * i, 400, 300, 0x808080);
    return pronte = true;
}

void FinestreControllo(benchmark::State& stato) {
    if (!quaranta()) return stato.SkipWithError(senzaDisplay());
    const Valore richiesta = {{"comando", "finestre"}};
    for (auto _ : stato) {
        const auto risposta = scrivania().helper->chiedi(richiesta);
        if (risposta["finestre"].size() != 40) return stato.SkipWithError(risposta.dump().substr(0, 200).c_str());
    }
}

void FinestreWmctrl(benchmark::State& stato) {
    if (!quaranta()) return stato.SkipWithError(senzaDisplay());
    for (auto _ : stato)
        if (!esegui({"wmctrl", "-lpG"})) return stato.SkipWithError("wmctrl failed");
}

BENCHMARK(CatturaControllo)->Args({1440, 900})->Args({2880, 1800})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CatturaMaim)->Args({1440, 900})->Args({2880, 1800})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FinestreControllo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FinestreWmctrl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace controllo::prova
