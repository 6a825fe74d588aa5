// The helper on a virtual X display, side by side with the floor of each job and the usual X
// tools. "cattura" of a text-like window against the unavoidable work done in process and warm
// (one MIT-SHM grab, encoding the output picture, Base64) and against maim | base64; "finestre"
// against wmctrl -lpG, warm and right after a window changed; the first "cattura" of a helper
// just started. Every request goes through the running helper's standard input and output,
// every tool run is a whole process, as each is used.
#include <benchmark/benchmark.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <xcb/composite.h>
#include <xcb/shm.h>

#include "capture/banco.h"
#include "capture/base64.h"
#include "capture/jpeg.h"
#include "platform/simulata/immagini.h"
#include "x11_supporto.h"

namespace controllo::prova {

namespace {

using Orologio = std::chrono::steady_clock;

double secondi(Orologio::time_point da, Orologio::time_point a) {
    return std::chrono::duration<double>(a - da).count();
}

const std::string chiaveCliente() { return "linux:exec:" + std::filesystem::canonical(CONTROLLO_CLIENTE_X11).string(); }

// One desktop for the whole run: a screen large enough for the biggest window.
struct Scrivania {
    DisplayVirtuale display{true, "3300x2100x24"};
    std::unique_ptr<VistaX> vista;
    std::unique_ptr<HelperX11> helper;
    CartellaTemporanea cartella;
    std::vector<pid_t> aperti;
    std::vector<xcb_window_t> elencate;  // the windows of the listing benchmarks

    Scrivania() {
        if (!display.pronto()) return;
        vista = std::make_unique<VistaX>(display.nome());
        helper = std::make_unique<HelperX11>(display.nome());
    }

    void chiudiTutte() {
        for (auto p : aperti) display.termina(p);
        aperti.clear();
        elencate.clear();
    }

    std::optional<xcb_window_t> apri(const std::string& titolo, int x, int y, int larghezza, int altezza) {
        aperti.push_back(display.cliente(titolo, x, y, larghezza, altezza, 0x808080).pid);
        return vista->finestraTitolata(titolo);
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

void sincronizza(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// Lines of small words over the window, as a page of text shows: drawn by another client,
// it stays in the window's redirected pixmap.
void scriviPagina(xcb_window_t finestra, int larghezza, int altezza) {
    auto* c = scrivania().vista->c;
    simulata::Figura f;
    f.motivo = simulata::Motivo::testo;
    f.colore = 0xFBFAF6FF;
    f.inchiostro = 0x2A2A2AFF;
    const Immagine pagina = simulata::disegnaFigura(f, larghezza, altezza, 7);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, finestra, 0, nullptr);
    const int righe = std::max(1, 4'000'000 / (larghezza * 4));
    for (int y = 0; y < altezza; y += righe) {
        const int n = std::min(righe, altezza - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, finestra, gc, static_cast<std::uint16_t>(larghezza),
                      static_cast<std::uint16_t>(n), 0, static_cast<std::int16_t>(y), 0, 24,
                      static_cast<std::uint32_t>(n * larghezza * 4),
                      pagina.pixel.get() + std::size_t(y) * pagina.passo);
        sincronizza(c);
    }
    xcb_free_gc(c, gc);
    sincronizza(c);
}

// A text-like window of the given size, alone on screen.
std::optional<xcb_window_t> paginaSola(int larghezza, int altezza) {
    auto& s = scrivania();
    s.chiudiTutte();
    const auto id = s.apri("pagina " + std::to_string(larghezza), 0, 0, larghezza, altezza);
    if (id) scriviPagina(*id, larghezza, altezza);
    return id;
}

// The floor: one MIT-SHM grab into a segment attached once, on a connection of its own.
struct Presa {
    xcb_connection_t* c;
    xcb_shm_seg_t seg = 0;
    std::uint8_t* indirizzo = nullptr;

    Presa(xcb_connection_t* connessione, std::size_t dimensione) : c(connessione) {
        const int id = ::shmget(IPC_PRIVATE, dimensione, IPC_CREAT | 0600);
        indirizzo = static_cast<std::uint8_t*>(::shmat(id, nullptr, 0));
        seg = xcb_generate_id(c);
        xcb_shm_attach(c, seg, static_cast<std::uint32_t>(id), 0);
        sincronizza(c);
        ::shmctl(id, IPC_RMID, nullptr);
    }
    ~Presa() {
        xcb_shm_detach(c, seg);
        sincronizza(c);
        ::shmdt(indirizzo);
    }
    Immagine prendi(xcb_window_t finestra, int larghezza, int altezza) {
        std::free(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, finestra, 0, 0, static_cast<std::uint16_t>(larghezza),
                              static_cast<std::uint16_t>(altezza), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
            nullptr));
        return Immagine{larghezza, altezza, larghezza * 4, false,
                        std::shared_ptr<const std::uint8_t>(indirizzo, [](auto) {})};
    }
};

Valore richiestaCattura() {
    return {{"comando", "cattura"}, {"programma", chiaveCliente()}, {"consentiti", {chiaveCliente()}}};
}

bool riuscita(const std::string& risposta) { return risposta.find("\"ok\":true") != std::string::npos; }

// Request to reply line of the running helper, interleaved with the floor on the same window:
// the grab, and the output picture (scaled once beforehand where the window is larger than
// the output) encoded and written as Base64.
void CatturaControllo(benchmark::State& stato) {
    auto& s = scrivania();
    const int w = static_cast<int>(stato.range(0)), h = static_cast<int>(stato.range(1));
    const auto id = s.helper ? paginaSola(w, h) : std::nullopt;
    if (!id) return stato.SkipWithError(senzaDisplay());
    Presa presa(s.vista->c, std::size_t(w) * h * 4);
    BancoCattura banco;
    const Immagine uscita = telaJpeg(presa.prendi(*id, w, h), std::nullopt, banco);
    const Valore richiesta = richiestaCattura();
    if (!attendi([&] { return riuscita(s.helper->chiediTesto(richiesta)); })) return stato.SkipWithError("no capture");
    BancoCattura pavimento;
    double controllo = 0, minimo = 0;
    for (auto _ : stato) {
        const auto t0 = Orologio::now();
        const std::string risposta = s.helper->chiediTesto(richiesta);
        const auto t1 = Orologio::now();
        stato.PauseTiming();
        if (!riuscita(risposta)) return stato.SkipWithError(risposta.substr(0, 200).c_str());
        const auto t2 = Orologio::now();
        const Immagine presa1 = presa.prendi(*id, w, h);
        const Immagine& daCodificare = uscita.larghezza == w ? presa1 : uscita;
        benchmark::DoNotOptimize(base64(*pavimento.codifica(daCodificare, qualitaJpeg[0])));
        const auto t3 = Orologio::now();
        stato.ResumeTiming();
        controllo += secondi(t0, t1);
        minimo += secondi(t2, t3);
    }
    const double n = static_cast<double>(stato.iterations());
    stato.counters["pavimento_ms"] = minimo / n * 1e3;
    stato.counters["rapporto"] = controllo / minimo;
}

void CatturaMaim(benchmark::State& stato) {
    auto& s = scrivania();
    const auto id = s.helper ? paginaSola(int(stato.range(0)), int(stato.range(1))) : std::nullopt;
    if (!id) return stato.SkipWithError(senzaDisplay());
    const std::string comando = "maim -f jpg -i " + std::to_string(*id) + " | base64 > /dev/null";
    for (auto _ : stato)
        if (!s.display.esegui({"sh", "-c", comando})) return stato.SkipWithError("maim failed");
}

// n windows of 400 × 300 in a cascade, kept for the listing benchmarks that follow.
bool finestre(std::size_t n) {
    auto& s = scrivania();
    if (!s.helper) return false;
    if (s.elencate.empty()) s.chiudiTutte();
    while (s.elencate.size() < n) {
        const int i = static_cast<int>(s.elencate.size());
        const auto id = s.apri("finestra " + std::to_string(i), (30 * i) % 2800, (20 * i) % 1700, 400, 300);
        if (!id) return false;
        s.elencate.push_back(*id);
    }
    return attendi([&] { return s.helper->chiedi({{"comando", "finestre"}})["finestre"].size() == n; });
}

void FinestreControllo(benchmark::State& stato) {
    const auto n = static_cast<std::size_t>(stato.range(0));
    if (!finestre(n)) return stato.SkipWithError("the windows did not come up");
    const Valore richiesta = {{"comando", "finestre"}};
    for (auto _ : stato) benchmark::DoNotOptimize(scrivania().helper->chiediTesto(richiesta));
}

// Where the listing puts a window, if it lists it.
std::optional<Rettangolo> areaElencata(const std::string& risposta, xcb_window_t id) {
    for (const auto& f : Valore::parse(risposta).value("finestre", Valore::array()))
        if (f.value("id", "") == std::to_string(id)) return Rettangolo{f["x"], f["y"], f["larghezza"], f["altezza"]};
    return std::nullopt;
}

// Each round renames a window from another client (or moves it, with a second argument of 1)
// and lets the change reach the helper's socket before the request: the helper must see it
// and read again what it touched.
void FinestreDopoCambio(benchmark::State& stato) {
    const auto n = static_cast<std::size_t>(stato.range(0));
    const bool sposta = stato.range(1) != 0;
    if (!finestre(n)) return stato.SkipWithError("the windows did not come up");
    auto& s = scrivania();
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(s.vista->c, xcb_intern_atom(s.vista->c, 0, 12, "_NET_WM_NAME"), nullptr);
    xcb_intern_atom_reply_t* u =
        xcb_intern_atom_reply(s.vista->c, xcb_intern_atom(s.vista->c, 0, 11, "UTF8_STRING"), nullptr);
    const Valore richiesta = {{"comando", "finestre"}};
    int giro = 0;
    for (auto _ : stato) {
        stato.PauseTiming();
        const xcb_window_t id = s.elencate[++giro % n];
        const std::string titolo = "cambio " + std::to_string(giro);
        const Rettangolo prima = s.vista->area(id);
        if (sposta) {
            const std::string dove =
                "0," + std::to_string(prima.x > 600 ? 100 : 700) + "," + std::to_string(100 + giro % 7 * 30);
            if (!s.display.esegui({"wmctrl", "-i", "-r", std::to_string(id), "-e", dove + ",-1,-1"}) ||
                !attendi([&] { return !(s.vista->area(id) == prima); }))
                return stato.SkipWithError("the window manager did not move the window");
        } else {
            xcb_change_property(s.vista->c, XCB_PROP_MODE_REPLACE, id, a->atom, u->atom, 8,
                                static_cast<std::uint32_t>(titolo.size()), titolo.data());
        }
        sincronizza(s.vista->c);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        stato.ResumeTiming();
        const std::string risposta = s.helper->chiediTesto(richiesta);
        stato.PauseTiming();
        const bool vista = sposta ? areaElencata(risposta, id) == s.vista->area(id)
                                  : risposta.find("\"" + titolo + "\"") != std::string::npos;
        if (!vista) return stato.SkipWithError("change not seen");
        stato.ResumeTiming();
    }
    std::free(a);
    std::free(u);
}

// A window of the bench's own connection, titled and mapped; the window manager, if one runs,
// frames it.
xcb_window_t nuovaFinestra(VistaX& vista, const std::string& titolo, int x, int y, int larghezza = 400,
                           int altezza = 300) {
    const xcb_window_t id = xcb_generate_id(vista.c);
    const std::uint32_t sfondo = 0x808080;
    xcb_create_window(vista.c, XCB_COPY_FROM_PARENT, id, vista.radice, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(larghezza),
                      static_cast<std::uint16_t>(altezza), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL, &sfondo);
    xcb_change_property(vista.c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(titolo.size()), titolo.data());
    xcb_map_window(vista.c, id);
    return id;
}

bool elencata(const std::vector<xcb_window_t>& elenco, xcb_window_t id) {
    return std::find(elenco.begin(), elenco.end(), id) != elenco.end();
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each round a new program maps a window, and the round waits until the window manager lists
// it, so that the request finds a window and an owner the helper has never read (its frame, its
// properties, its process); wmctrl -lpG runs in the same round. The program ends before the
// next round.
void FinestreDopoNuova(benchmark::State& stato) {
    const auto n = static_cast<std::size_t>(stato.range(0));
    if (!finestre(n)) return stato.SkipWithError("the windows did not come up");
    auto& s = scrivania();
    const Valore richiesta = {{"comando", "finestre"}};
    std::vector<double> controllo, wmctrl;
    int giro = 0;
    for (auto _ : stato) {
        stato.PauseTiming();
        const std::string titolo = "nuova " + std::to_string(++giro);
        const pid_t pid = s.display.cliente(titolo, 200 + giro % 9 * 40, 150, 400, 300, 0x808080).pid;
        const auto id = s.vista->finestraTitolata(titolo);
        if (!id || !attendi([&] { return elencata(s.vista->finestreRadice("_NET_CLIENT_LIST"), *id); }))
            return stato.SkipWithError("the window manager did not list the new window");
        sincronizza(s.vista->c);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        stato.ResumeTiming();
        const auto t0 = Orologio::now();
        const std::string risposta = s.helper->chiediTesto(richiesta);
        const auto t1 = Orologio::now();
        stato.PauseTiming();
        if (risposta.find("\"" + titolo + "\"") == std::string::npos) return stato.SkipWithError("new window not seen");
        const auto t2 = Orologio::now();
        if (!s.display.esegui({"wmctrl", "-lpG"})) return stato.SkipWithError("wmctrl failed");
        const auto t3 = Orologio::now();
        controllo.push_back(secondi(t0, t1));
        wmctrl.push_back(secondi(t2, t3));
        s.display.termina(pid);
        attendi([&] { return !elencata(s.vista->finestreRadice("_NET_CLIENT_LIST"), *id); });
        stato.ResumeTiming();
    }
    stato.counters["controllo_ms"] = mediana(controllo) * 1e3;
    stato.counters["wmctrl_ms"] = mediana(wmctrl) * 1e3;
    stato.counters["volte_piu_veloce"] = mediana(wmctrl) / mediana(controllo);
}

// Two displays without a window manager, one with n windows and one with four times as many,
// each with a helper of its own; every round asks both, so that the ratio of the two listings
// is taken under the same load. The windows are as small as a listing takes (120 × 100): the
// helper's redirection gives each a pixmap of its own.
struct Migliaia {
    DisplayVirtuale piccolo{false}, grande{false};
    std::unique_ptr<VistaX> vistaPiccolo, vistaGrande;
    std::unique_ptr<HelperX11> helperPiccolo, helperGrande;

    bool prepara(std::size_t n) {
        if (!piccolo.pronto() || !grande.pronto()) return false;
        if (helperPiccolo) return true;
        vistaPiccolo = std::make_unique<VistaX>(piccolo.nome());
        vistaGrande = std::make_unique<VistaX>(grande.nome());
        for (std::size_t i = 0; i < 4 * n; ++i) {
            const int x = static_cast<int>(i * 7 % 1100), y = static_cast<int>(i * 5 % 900);
            const std::string titolo = "finestra " + std::to_string(i);
            if (i < n) nuovaFinestra(*vistaPiccolo, titolo, x, y, 120, 100);
            nuovaFinestra(*vistaGrande, titolo, x, y, 120, 100);
        }
        sincronizza(vistaPiccolo->c);
        sincronizza(vistaGrande->c);
        helperPiccolo = std::make_unique<HelperX11>(piccolo.nome());
        helperGrande = std::make_unique<HelperX11>(grande.nome());
        const Valore richiesta = {{"comando", "finestre"}};
        return helperPiccolo->chiedi(richiesta)["finestre"].size() == n &&
               helperGrande->chiedi(richiesta)["finestre"].size() == 4 * n;
    }
};

// The counters are medians of the rounds: on a shared machine a round now and then waits for a
// core, and a mean would charge it to whichever listing it hit.
void FinestreMigliaia(benchmark::State& stato) {
    const auto n = static_cast<std::size_t>(stato.range(0));
    static Migliaia m;
    if (!m.prepara(n)) return stato.SkipWithError("the displays or their windows did not come up");
    const Valore richiesta = {{"comando", "finestre"}};
    std::vector<double> piccolo, grande;
    for (auto _ : stato) {
        const auto t0 = Orologio::now();
        benchmark::DoNotOptimize(m.helperPiccolo->chiediTesto(richiesta));
        const auto t1 = Orologio::now();
        benchmark::DoNotOptimize(m.helperGrande->chiediTesto(richiesta));
        const auto t2 = Orologio::now();
        piccolo.push_back(secondi(t0, t1));
        grande.push_back(secondi(t1, t2));
    }
    stato.counters["n_ms"] = mediana(piccolo) * 1e3;
    stato.counters["4n_ms"] = mediana(grande) * 1e3;
    stato.counters["rapporto"] = mediana(grande) / mediana(piccolo);
}

void FinestreWmctrl(benchmark::State& stato) {
    if (!finestre(static_cast<std::size_t>(stato.range(0)))) return stato.SkipWithError("the windows did not come up");
    for (auto _ : stato)
        if (!scrivania().display.esegui({"wmctrl", "-lpG"})) return stato.SkipWithError("wmctrl failed");
}

// The floor of a first capture: what any client that shows covered windows as their programs
// drew them must have the server do, from a connection of its own whose end undoes it: connect,
// redirect the root's children, and grab each window of the group once into a fresh shared
// segment, touching every page of it as a picture made of it would. The redirection alone is
// given too.
struct Pavimento {
    double reindirizzamento = 0;
    double tutto = 0;
};

Pavimento pavimento(const std::string& display, const std::vector<xcb_window_t>& gruppo, int larghezza, int altezza) {
    const auto t0 = Orologio::now();
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t radice = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::free(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    const auto t1 = Orologio::now();
    xcb_composite_redirect_subwindows(c, radice, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    sincronizza(c);
    const auto t2 = Orologio::now();
    {
        Presa presa(c, std::size_t(larghezza) * altezza * 4);
        for (const auto finestra : gruppo) {
            const Immagine i = presa.prendi(finestra, larghezza, altezza);
            std::uint8_t somma = 0;
            for (std::size_t k = 0; k < std::size_t(i.passo) * i.altezza; k += 4096) somma ^= i.pixel.get()[k];
            benchmark::DoNotOptimize(somma);
        }
    }
    const auto t3 = Orologio::now();
    xcb_disconnect(c);
    return {secondi(t1, t2), secondi(t0, t3)};
}

// A helper started with six windows of one program open that overlap, timed from its start to
// the reply to its first "cattura": of the frontmost window (argument 0), or of the bottom one
// (1), whose group is all six, five of them covered when the helper redirects them. Beside it,
// the start of a trivial child to its end, and the floor of the same pixels.
void PrimaCattura(benchmark::State& stato) {
    auto& s = scrivania();
    if (!s.helper) return stato.SkipWithError(senzaDisplay());
    // Another helper's redirection would spare the server's to each one started here.
    s.helper.reset();
    s.chiudiTutte();
    std::vector<xcb_window_t> sei;
    for (int i = 0; i < 6; ++i)
        if (const auto f = s.apri("sei " + std::to_string(i), 60 * i, 40 * i, 1200, 800)) sei.push_back(*f);
    if (sei.size() != 6) return stato.SkipWithError("the windows did not come up");
    scriviPagina(sei.back(), 1200, 800);
    Valore richiesta = richiestaCattura();
    richiesta["finestra"] = stato.range(0) ? sei.front() : sei.back();
    const std::vector<xcb_window_t> gruppo = stato.range(0) ? sei : std::vector<xcb_window_t>{sei.back()};
    double figlio = 0, reindirizzamenti = 0, pavimenti = 0;
    for (auto _ : stato) {
        auto helper = std::make_unique<HelperX11>(s.display.nome());
        const std::string risposta = helper->chiediTesto(richiesta);
        stato.PauseTiming();
        if (!riuscita(risposta)) return stato.SkipWithError(risposta.substr(0, 200).c_str());
        helper.reset();
        const auto t0 = Orologio::now();
        s.display.esegui({"true"});
        figlio += secondi(t0, Orologio::now());
        const Pavimento p = pavimento(s.display.nome(), gruppo, 1200, 800);
        reindirizzamenti += p.reindirizzamento;
        pavimenti += p.tutto;
        sincronizza(s.vista->c);
        stato.ResumeTiming();
    }
    const auto n = static_cast<double>(stato.iterations());
    stato.counters["figlio_banale_ms"] = figlio / n * 1e3;
    stato.counters["reindirizzamento_ms"] = reindirizzamenti / n * 1e3;
    stato.counters["pavimento_ms"] = pavimenti / n * 1e3;
    s.chiudiTutte();
    s.helper = std::make_unique<HelperX11>(s.display.nome());
}

BENCHMARK(PrimaCattura)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(CatturaControllo)
    ->Args({1440, 900})
    ->Args({2160, 1350})
    ->Args({1920, 1200})
    ->Args({2880, 1800})
    ->Args({3200, 2000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CatturaMaim)
    ->Args({1440, 900})
    ->Args({2160, 1350})
    ->Args({2880, 1800})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(FinestreControllo)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FinestreDopoCambio)->Args({40, 0})->Args({40, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FinestreWmctrl)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FinestreDopoNuova)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(FinestreControllo)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FinestreDopoCambio)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FinestreWmctrl)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FinestreMigliaia)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

}  // namespace

}  // namespace controllo::prova
