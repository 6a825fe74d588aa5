#include <benchmark/benchmark.h>
#include <cairo.h>
#include <turbojpeg.h>

#include <chrono>
#include <string>

#include "capture/banco.h"
#include "capture/base64.h"
#include "capture/jpeg.h"
#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"
#include "protocol/avvio.h"
#include "protocol/ciclo.h"
#include "supporto.h"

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

double secondi(Orologio::time_point da, Orologio::time_point a) {
    return std::chrono::duration<double>(a - da).count();
}

// Each iteration times the whole operation and then what no capture can avoid: encoding the
// output picture (`uscita`, already scaled) with a warm encoder and writing it as Base64.
// Interleaving them keeps the ratio fair on a machine whose load changes during the run.
template <class F>
void confronta(benchmark::State& stato, const Immagine& uscita, F&& intera) {
    BancoCattura pavimento;
    double totale = 0, minimo = 0;
    for (auto _ : stato) {
        const auto t0 = Orologio::now();
        intera();
        const auto t1 = Orologio::now();
        stato.PauseTiming();
        const auto t2 = Orologio::now();
        benchmark::DoNotOptimize(base64(*pavimento.codifica(uscita, qualitaJpeg[0])));
        const auto t3 = Orologio::now();
        stato.ResumeTiming();
        totale += secondi(t0, t1);
        minimo += secondi(t2, t3);
    }
    const double n = static_cast<double>(stato.iterations());
    stato.counters["pavimento_ms"] = minimo / n * 1e3;
    stato.counters["rapporto"] = totale / minimo;
}

// `jpeg` and Base64 of a text-like page: at 1440 × 900 nothing is scaled, the others are
// reduced to fit 1440 × 1200 at 2/3, 3/4, 1/2 and 0.45.
void jpegTesto(benchmark::State& stato) {
    const Immagine figura = pagina(static_cast<int>(stato.range(0)), static_cast<int>(stato.range(1)));
    BancoCattura banco;
    const auto t0 = Orologio::now();
    const Immagine uscita = telaJpeg(figura, std::nullopt, banco);
    stato.counters["scala_ms"] = secondi(t0, Orologio::now()) * 1e3;
    BancoCattura proprio;
    confronta(stato, uscita, [&] { benchmark::DoNotOptimize(base64(jpeg(figura, Punto{500, 500}, proprio).dati)); });
}
BENCHMARK(jpegTesto)
    ->Args({1440, 900})
    ->Args({2160, 1350})
    ->Args({1920, 1200})
    ->Args({2880, 1800})
    ->Args({3200, 2000})
    ->Unit(benchmark::kMillisecond);

// What the scaling cost with cairo's GOOD filter, the way captures used to scale, against
// the area average, interleaved on the same page.
void scalaCairo(const Immagine& figura, int larghezza, int altezza) {
    cairo_surface_t* tela = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, larghezza, altezza);
    cairo_surface_t* sorgente =
        cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(figura.pixel.get()), CAIRO_FORMAT_RGB24,
                                            figura.larghezza, figura.altezza, figura.passo);
    cairo_t* cr = cairo_create(tela);
    cairo_scale(cr, double(larghezza) / figura.larghezza, double(altezza) / figura.altezza);
    cairo_set_source_surface(cr, sorgente, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(sorgente);
    cairo_surface_destroy(tela);
}

void scala(benchmark::State& stato) {
    const Immagine figura = pagina(static_cast<int>(stato.range(0)), static_cast<int>(stato.range(1)));
    const auto [w, h] = dimensioneUscita(figura.larghezza, figura.altezza);
    BancoCattura banco;
    double media = 0, cairo = 0;
    for (auto _ : stato) {
        const auto t0 = Orologio::now();
        benchmark::DoNotOptimize(telaJpeg(figura, std::nullopt, banco));
        const auto t1 = Orologio::now();
        stato.PauseTiming();
        const auto t2 = Orologio::now();
        scalaCairo(figura, w, h);
        const auto t3 = Orologio::now();
        stato.ResumeTiming();
        media += secondi(t0, t1);
        cairo += secondi(t2, t3);
    }
    const double n = static_cast<double>(stato.iterations());
    stato.counters["cairo_ms"] = cairo / n * 1e3;
    stato.counters["piu_veloce"] = cairo / media;
}
BENCHMARK(scala)
    ->Args({2160, 1350})
    ->Args({1920, 1200})
    ->Args({2880, 1800})
    ->Args({3200, 2000})
    ->Unit(benchmark::kMillisecond);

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

// The reply's picture back as pixels, to encode the same content as the reply did.
Immagine decodificata(const std::string& base64Jpeg) {
    const auto jpeg = prova::daBase64(base64Jpeg);
    tjhandle d = tjInitDecompress();
    int w = 0, h = 0, sotto = 0, spazio = 0;
    tjDecompressHeader3(d, jpeg.data(), jpeg.size(), &w, &h, &sotto, &spazio);
    auto* pixel = new std::uint8_t[std::size_t(w) * h * 4];
    tjDecompress2(d, jpeg.data(), jpeg.size(), pixel, w, w * 4, h, TJPF_BGRX, 0);
    tjDestroy(d);
    return Immagine{w, h, w * 4, false,
                    std::shared_ptr<const std::uint8_t>(pixel, std::default_delete<std::uint8_t[]>())};
}

// The example desktop's Editor: a window group composed onto one canvas.
void catturaGruppoEditor(benchmark::State& stato) {
    simulata::Desktop desktop(simulata::modelloDaFile(std::string(CONTROLLO_RADICE) + "/examples/scrivania.json"));
    Contesto contesto = avvio(desktop, {"controllo"});
    const std::string riga = R"({"richiesta":"b","comando":"cattura","programma":"mac:org.esempio.Editor",)"
                             R"("consentiti":["mac:org.esempio.Editor"]})";
    const Valore prima = Valore::parse(rispondi(contesto, riga));
    if (!prima.value("ok", false)) return stato.SkipWithError(prima.dump().substr(0, 200).c_str());
    const Immagine uscita = decodificata(prima["immagine"]);
    confronta(stato, uscita, [&] { benchmark::DoNotOptimize(rispondi(contesto, riga)); });
}
BENCHMARK(catturaGruppoEditor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace controllo
