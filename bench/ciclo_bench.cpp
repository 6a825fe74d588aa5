#include <benchmark/benchmark.h>

#include "platform/simulata/desktop.h"
#include "protocol/avvio.h"
#include "protocol/ciclo.h"

namespace controllo {
namespace {

void richiesteAlSecondo(benchmark::State& stato, const std::string& riga) {
    simulata::Modello modello;
    simulata::Programma p;
    p.app.pid = 100;
    p.app.eseguibile = "/usr/bin/editor";
    modello.programmi.push_back(p);
    simulata::Desktop desktop(std::move(modello));
    Contesto contesto = avvio(desktop, {"controllo"});
    for (auto _ : stato) benchmark::DoNotOptimize(rispondi(contesto, riga));
    stato.SetItemsProcessed(stato.iterations());
}

BENCHMARK_CAPTURE(richiesteAlSecondo, identifica,
                  std::string(R"({"richiesta":"r1","comando":"identifica","avvio":"/usr/bin/editor"})"));
BENCHMARK_CAPTURE(richiesteAlSecondo, target_rifiutato,
                  std::string(R"({"richiesta":"r2","comando":"mouse","programma":"mac:exec:/usr/bin/editor",)"
                              R"("consentiti":["mac:exec:/usr/bin/altro"]})"));

}  // namespace
}  // namespace controllo
