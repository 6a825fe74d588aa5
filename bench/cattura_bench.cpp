#include <benchmark/benchmark.h>

#include <chrono>

#include "capture/jpeg.h"
#include "platform/simulata/desktop.h"
#include "protocol/avvio.h"
#include "protocol/ciclo.h"

namespace controllo {
namespace {

Immagine pagina(int larghezza, int altezza) {
    simulata::Figura f;
    f.motivo = simulata::Motivo::testo;
    f.colore = 0xFBFAF6FF;
    f.inchiostro = 0x2A2A2AFF;
    return simulata::disegnaFigura(f, larghezza, altezza, 7);
}

using Orologio = std::chrono::steady_clock;

double secondi(Orologio::time_point da, Orologio::time_point a) { return std::chrono::duration<double>(a - da).count(); }

// Each iteration times the whole operation and then, on the same picture, the two steps
// no capture can avoid: scaling onto the output canvas and encoding it. Interleaving them
// keeps the ratio fair on a machine whose load changes during the run.
template <class F>
void confronta(benchmark::State& stato, const Immagine& figura, F&& intera) {
    double totale = 0, scala = 0, codifica = 0;
    for (auto _ : stato) {
        const auto t0 = Orologio::now();
        intera();
        const auto t1 = Orologio::now();
        stato.PauseTiming();
        const auto t2 = Orologio::now();
        const Immagine tela = telaJpeg(figura, std::nullopt);
        const auto t3 = Orologio::now();
        benchmark::DoNotOptimize(codificaTurboJpeg(tela, qualitaJpeg[0]));
        const auto t4 = Orologio::now();
        stato.ResumeTiming();
        totale += secondi(t0, t1);
        scala += secondi(t2, t3);
        codifica += secondi(t3, t4);
    }
    const double n = static_cast<double>(stato.iterations());
    stato.counters["scala_ms"] = scala / n * 1e3;
    stato.counters["codifica_ms"] = codifica / n * 1e3;
    stato.counters["rapporto"] = totale / (scala + codifica);
}

void jpeg2880x1800(benchmark::State& stato) {
    const Immagine figura = pagina(2880, 1800);
    std::size_t byte = 0;
    confronta(stato, figura, [&] { byte = jpeg(figura, Punto{500, 500}).dati.size(); });
    stato.counters["byte"] = static_cast<double>(byte);
}
BENCHMARK(jpeg2880x1800)->Unit(benchmark::kMillisecond);

simulata::Modello scrivaniaDiUnaFinestra() {
    simulata::Modello m;
    simulata::Programma p;
    p.app.pid = 100;
    p.app.eseguibile = "/usr/bin/editor";
    m.programmi.push_back(p);
    m.finestre.elenco->push_back(Valore{{"kCGWindowNumber", 7},
                                        {"kCGWindowOwnerPID", 100},
                                        {"kCGWindowBounds", {{"X", 0}, {"Y", 25}, {"Width", 1440}, {"Height", 900}}},
                                        {"kCGWindowAlpha", 1},
                                        {"kCGWindowLayer", 0},
                                        {"kCGWindowName", "Lettera"},
                                        {"kCGWindowOwnerName", "Editor"}});
    simulata::CatturaFinestra c;
    c.finestra = 7;
    c.figura.motivo = simulata::Motivo::testo;
    c.figura.colore = 0xFBFAF6FF;
    c.figura.inchiostro = 0x2A2A2AFF;
    m.catture.finestre.push_back(c);
    return m;
}

// The whole request, from the line read to the reply written: on system 14 through the
// capture service and its two handler hand-overs, on 13 from the window server directly.
void cattura1440x900(benchmark::State& stato) {
    simulata::Modello modello = scrivaniaDiUnaFinestra();
    modello.catture.versione.maggiore = static_cast<int>(stato.range(0));
    simulata::Desktop desktop(std::move(modello));
    Contesto contesto = avvio(desktop, {"controllo"});
    const std::string riga = R"({"richiesta":"b","comando":"cattura","programma":"mac:exec:/usr/bin/editor",)"
                             R"("consentiti":["mac:exec:/usr/bin/editor"],"segnoX":500,"segnoY":500})";
    std::size_t lunghezza = rispondi(contesto, riga).size();
    const Immagine figura = desktop.modello.catture.fatte.begin()->second;
    confronta(stato, figura, [&] { lunghezza = rispondi(contesto, riga).size(); });
    stato.counters["risposta_byte"] = static_cast<double>(lunghezza);
}
BENCHMARK(cattura1440x900)->Arg(14)->Arg(13)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace controllo
