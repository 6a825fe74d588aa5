#include <benchmark/benchmark.h>

#include <string>

#include "inventory/descrizioni.h"
#include "inventory/memo.h"
#include "platform/simulata/desktop.h"
#include "protocol/avvio.h"
#include "protocol/ciclo.h"

namespace controllo {
namespace {

// 100 programs with two titled windows each; each program's focused window is its front one.
simulata::Modello scrivaniaAffollata() {
    simulata::Modello m;
    for (std::int32_t pid = 1000; pid < 1100; ++pid) {
        simulata::Programma p;
        p.app.pid = pid;
        const std::string nome = "P" + std::to_string(pid);
        p.app.bundle = "/Applications/" + nome + ".app";
        p.app.eseguibile = "/Applications/" + nome + ".app/Contents/MacOS/" + nome;
        p.app.nomeLocalizzato = nome;
        m.programmi.push_back(p);
        simulata::ElementoSimulato finestra;
        finestra.pid = pid;
        finestra.attributi["AXPosition"] = {ErroreAX::nessuno,
                                            ValoreGeometricoAX{tipoPuntoAX, 10.0 * (pid - 1000), 20}};
        finestra.attributi["AXSize"] = {ErroreAX::nessuno, ValoreGeometricoAX{tipoDimensioneAX, 400, 300}};
        finestra.attributi["AXSubrole"] = {ErroreAX::nessuno, std::string("AXStandardWindow")};
        const ElementoAX e = m.ax.aggiungi(finestra);
        simulata::ElementoSimulato app;
        app.pid = pid;
        app.attributi["AXFocusedWindow"] = {ErroreAX::nessuno, e};
        m.ax.applicazioni[pid] = m.ax.aggiungi(app).rif;
    }
    for (int i = 0; i < 200; ++i) {
        const std::int32_t pid = 1000 + i % 100;
        m.finestre.elenco->push_back(
            Valore{{"kCGWindowNumber", i + 1},
                   {"kCGWindowOwnerPID", pid},
                   {"kCGWindowBounds",
                    {{"X", 10.0 * (pid - 1000)}, {"Y", i < 100 ? 20 : 60}, {"Width", 400}, {"Height", 300}}},
                   {"kCGWindowAlpha", 1},
                   {"kCGWindowLayer", 0},
                   {"kCGWindowName", "Documento " + std::to_string(i)},
                   {"kCGWindowOwnerName", "P" + std::to_string(pid)}});
    }
    return m;
}

void finestre(benchmark::State& stato) {
    simulata::Desktop desktop(scrivaniaAffollata());
    Contesto contesto = avvio(desktop, {"controllo"});
    const std::string riga = R"({"richiesta":"f","comando":"finestre"})";
    for (auto _ : stato) benchmark::DoNotOptimize(rispondi(contesto, riga));
    stato.SetItemsProcessed(stato.iterations());
}

// The listing alone, without the request loop's parsing and serialising.
void elencoSolo(benchmark::State& stato) {
    simulata::Desktop desktop(scrivaniaAffollata());
    Contesto contesto = avvio(desktop, {"controllo"});
    for (auto _ : stato) {
        MemoIdentita memo(contesto);
        benchmark::DoNotOptimize(elenco(memo, false));
    }
    stato.SetItemsProcessed(stato.iterations());
}

BENCHMARK(finestre)->Unit(benchmark::kMicrosecond);
BENCHMARK(elencoSolo)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace controllo
