#include <benchmark/benchmark.h>

#include "platform/simulata/desktop.h"
#include "protocol/avvio.h"
#include "protocol/ciclo.h"

namespace controllo {
namespace {

// 20,000 user-perceived characters of every kind: ASCII, accented, combining, flags, emoji
// with skin-tone modifiers.
std::string testoLungo() {
    const char* tipi[] = {"a", "\u00E8", "e\u0301", "\U0001F1EE\U0001F1F9", "\U0001F44D\U0001F3FD"};
    std::string testo;
    for (int i = 0; i < 20000; ++i) testo += tipi[i % 5];
    return testo;
}

// The helper's own CPU time for a whole "digita" of 20,000 characters; the 30 s of pauses
// are virtual.
void digitaVentimila(benchmark::State& stato) {
    simulata::Modello modello;
    simulata::Programma p;
    p.app.pid = 100;
    p.app.eseguibile = "/usr/bin/editor";
    modello.programmi.push_back(p);
    modello.frontale = 100;
    simulata::Desktop desktop(std::move(modello));
    Contesto contesto = avvio(desktop, {"controllo"});
    const std::string riga = Valore{
        {"richiesta", "b"},
        {"comando", "digita"},
        {"programma", "mac:exec:/usr/bin/editor"},
        {"consentiti", {"mac:exec:/usr/bin/editor"}},
        {"testo", testoLungo()}}.dump();
    for (auto _ : stato) {
        const std::string risposta = rispondi(contesto, riga);
        stato.PauseTiming();
        if (risposta.find("\"ok\":true") == std::string::npos) stato.SkipWithError(risposta.c_str());
        desktop.modello.eventi.postati.clear();
        desktop.modello.pause.clear();
        stato.ResumeTiming();
    }
    stato.SetItemsProcessed(stato.iterations() * 20000);
}

BENCHMARK(digitaVentimila)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace controllo
