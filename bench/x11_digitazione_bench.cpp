// Typing on a virtual X display with openbox, the helper side by side with `xdotool type`: 200
// distinct CJK characters, and 200 characters of mixed text (Italian, €, ß, Greek, CJK, emoji,
// ASCII). Every run checks that the test client received the text exactly, and reports the
// window manager's CPU time for the text until it is idle again, and how long a window mapped
// right after waits to be managed. Then real programs on one display: the mixed text into xterm
// and mousepad (GTK) against the pauses the typing itself prescribes, and a word with and without
// one character the layout lacks into mousepad and featherpad (Qt), the two in turn in each round,
// the helper's and xdotool's, each text read back from what the program got. Every row counts the
// keyboard-map changes a text cost, as any client of the display is told of them.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include "testi.h"
#include "x11_supporto.h"

namespace controllo::prova {

namespace {

using namespace std::chrono_literals;
using Orologio = std::chrono::steady_clock;

std::string cjk() {
    std::string t;
    for (char32_t p = 0x4e00; p < 0x4e00 + 200; ++p) t += utf8(p);
    return t;
}

std::string chiaveCliente() { return "linux:exec:" + std::filesystem::canonical(CONTROLLO_CLIENTE_X11).string(); }

// The CPU time of a process so far, in milliseconds.
double cpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string campo;
    std::getline(in, campo, ')');
    for (int i = 0; i < 11 && in >> campo;) ++i;
    long utente = 0, sistema = 0;
    in >> utente >> sistema;
    return double(utente + sistema) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// The window manager the display started: an openbox child of this process on that display.
pid_t gestore(const std::string& display) {
    for (const auto& voce : std::filesystem::directory_iterator("/proc")) {
        const auto nome = voce.path().filename().string();
        if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(voce.path() / "stat");
        std::string pid, comm, stato;
        pid_t genitore = 0;
        in >> pid >> comm >> stato >> genitore;
        if (comm != "(openbox)" || genitore != ::getpid()) continue;
        std::ifstream ambiente(voce.path() / "environ");
        std::string variabile;
        while (std::getline(ambiente, variabile, '\0'))
            if (variabile == "DISPLAY=" + display) return static_cast<pid_t>(std::stol(pid));
    }
    return -1;
}

// The window manager's CPU until it has been idle for 300 ms.
double cpuFinoAQuiete(pid_t pid, double prima) {
    double ora = cpu(pid);
    for (auto quiete = Orologio::now(); Orologio::now() - quiete < 300ms;) {
        std::this_thread::sleep_for(20ms);
        if (const double dopo = cpu(pid); dopo != ora) ora = dopo, quiete = Orologio::now();
    }
    return ora - prima;
}

// Every client hears of each change of the keyboard map (MappingNotify), selected or not: the
// changes since the last count, once a round trip has brought every notification sent before it.
int modificheMappa(VistaX& vista) {
    std::free(xcb_get_input_focus_reply(vista.c, xcb_get_input_focus(vista.c), nullptr));
    int n = 0;
    while (xcb_generic_event_t* e = xcb_poll_for_event(vista.c)) {
        const auto* m = reinterpret_cast<const xcb_mapping_notify_event_t*>(e);
        n += (e->response_type & 0x7f) == XCB_MAPPING_NOTIFY && m->request == XCB_MAPPING_KEYBOARD;
        std::free(e);
    }
    return n;
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Characters, as the helper pauses after each: the texts here have one code point per character.
std::size_t caratteri(const std::string& testo) {
    return std::size_t(std::count_if(testo.begin(), testo.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

struct Scrivania {
    DisplayVirtuale display{true, "1280x1024x24"};
    std::unique_ptr<VistaX> vista;
    std::unique_ptr<HelperX11> helper;
    DisplayVirtuale::Cliente cliente;
    pid_t openbox = -1;
    int nuove = 0;

    Scrivania() {
        if (!display.pronto()) return;
        vista = std::make_unique<VistaX>(display.nome());
        cliente = display.cliente("bersaglio", 100, 100, 600, 400, 0x888888);
        helper = std::make_unique<HelperX11>(display.nome());
        openbox = gestore(display.nome());
        attendi([&] { return vista->attiva() != 0; });
    }

    std::string ricevuto() {
        std::string t;
        for (const auto& r : righe(cliente.registro))
            if (r.value("evento", "") == "tasto") t += r.value("testo", "");
        return t;
    }

    // How long a window mapped now waits before the window manager lists it.
    double gestitaDopo() {
        const auto inizio = Orologio::now();
        const auto c = display.cliente("nuova " + std::to_string(++nuove), 800, 500, 100, 100, 0x448844);
        const auto id = vista->finestraTitolata("nuova " + std::to_string(nuove));
        attendi([&] { return id && vista->attiva() == *id; }, 60s);
        const double ms = std::chrono::duration<double, std::milli>(Orologio::now() - inizio).count();
        display.termina(c.pid);
        attendi([&] { return vista->attiva() != 0 && (!id || vista->attiva() != *id); });
        return ms;
    }
};

Scrivania& scrivania() {
    static Scrivania s;
    return s;
}

template <class Digita>
void misura(benchmark::State& stato, const std::string& testo, Digita digita) {
    auto& s = scrivania();
    if (!s.helper || s.openbox <= 0) return stato.SkipWithError("no virtual display with openbox");
    double cpuGestore = 0, gestita = 0;
    int esatti = 0, modifiche = 0;
    for (auto _ : stato) {
        stato.PauseTiming();
        std::this_thread::sleep_for(700ms);
        const std::size_t gia = s.ricevuto().size();
        const double prima = cpu(s.openbox);
        modificheMappa(*s.vista);
        stato.ResumeTiming();
        if (!digita(testo)) return stato.SkipWithError("typing failed");
        stato.PauseTiming();
        gestita += s.gestitaDopo();
        attendi([&] { return s.ricevuto().size() >= gia + testo.size(); }, 3s);
        esatti += s.ricevuto().substr(gia) == testo;
        cpuGestore += cpuFinoAQuiete(s.openbox, prima);
        modifiche += modificheMappa(*s.vista);
        if (s.ricevuto().size() > gia + testo.size()) std::this_thread::sleep_for(200ms);
        stato.ResumeTiming();
    }
    const double n = double(stato.iterations());
    stato.counters["esatti"] = esatti / n;
    stato.counters["cpuGestore_ms"] = cpuGestore / n;
    stato.counters["gestitaDopo_ms"] = gestita / n;
    stato.counters["modificheMappa"] = modifiche / n;
}

bool controllo(const std::string& testo) {
    const auto chiave = chiaveCliente();
    const auto r = scrivania().helper->chiedi(
        {{"comando", "digita"}, {"testo", testo}, {"programma", chiave}, {"consentiti", {chiave}}});
    return r.value("ok", false);
}

bool xdotool(const std::string& testo) { return scrivania().display.esegui({"xdotool", "type", testo}); }

std::string contenuto(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// xterm copies what it reads to its file; the editors write theirs on control+s.
struct Programma {
    std::string chiave;
    std::string file;
    bool terminale = false;
};

struct Programmi {
    DisplayVirtuale display{true, "1280x1024x24"};
    CartellaTemporanea cartella;
    std::unique_ptr<HelperX11> helper;
    std::unique_ptr<VistaX> vista;
    std::map<std::string, Programma> programmi;
    pid_t openbox = -1;
    bool pronti = false;
    Valore elenco;
    std::size_t letti = 0;  // of xterm's file

    Programmi() {
        if (!display.pronto()) return;
        openbox = gestore(display.nome());
        const std::string terminale = cartella / "xterm.txt";
        display.avvia(
            {"env", "LC_ALL=C.UTF-8", "xterm", "-geometry", "80x10+50+50", "-e", "sh", "-c", "cat > " + terminale});
        programmi["xterm"] = {"linux:exec:/usr/bin/xterm", terminale, true};
        for (const std::string nome : {"mousepad", "featherpad"}) {
            const std::string file = cartella.file(nome + ".txt");
            display.avvia(
                {"env", "NO_AT_BRIDGE=1", "LC_ALL=C.UTF-8", "dbus-launch", "--exit-with-session", nome, file});
            programmi[nome] = {"linux:exec:/usr/bin/" + nome, file, false};
        }
        helper = std::make_unique<HelperX11>(display.nome());
        vista = std::make_unique<VistaX>(display.nome());
        pronti = attendi(
            [&] {
                std::size_t elencati = 0;
                elenco = helper->chiedi({{"comando", "finestre"}});
                for (const auto& f : elenco["finestre"])
                    for (const auto& [nome, p] : programmi) elencati += f["programma"]["chiave"] == p.chiave;
                return elencati >= programmi.size();
            },
            30s);
    }

    Valore chiedi(const Programma& p, Valore richiesta) {
        richiesta["programma"] = p.chiave;
        richiesta["consentiti"] = {p.chiave};
        return helper->chiedi(std::move(richiesta));
    }

    // What the program holds now; the editors' file is emptied after.
    std::string letto(const Programma& p, std::size_t atteso) {
        if (p.terminale) {
            // cat keeps its offset: the file only grows.
            attendi([&] { return contenuto(p.file).size() >= letti + atteso; }, 3s);
            const auto t = contenuto(p.file).substr(letti);
            letti += t.size();
            return t;
        }
        chiedi(p, {{"comando", "tasti"}, {"tasti", {"control", "s"}}});
        attendi([&] { return contenuto(p.file).size() >= atteso; }, 3s);
        const auto t = contenuto(p.file);
        chiedi(p, {{"comando", "tasti"}, {"tasti", {"control", "a"}}});
        chiedi(p, {{"comando", "tasti"}, {"tasti", {"backspace"}}});
        chiedi(p, {{"comando", "tasti"}, {"tasti", {"control", "s"}}});
        attendi([&] { return contenuto(p.file).size() <= 1; }, 3s);
        return t;
    }
};

Programmi& programmi() {
    static Programmi p;
    return p;
}

// One text into the program, timed from the request (or xdotool's start) to the reply (or its
// end). xdotool gets the program in front first, untimed.
struct Volta {
    double ms = 0;
    bool esatto = false;
    double cpuGestore = 0;
    int modifiche = 0;
};

Volta unaVolta(Programmi& banco, const Programma& p, const std::string& testo, bool conControllo) {
    const std::string inviato = testo + (p.terminale ? "\n" : "");
    if (!conControllo) banco.chiedi(p, {{"comando", "attiva"}});
    std::this_thread::sleep_for(700ms);
    const double prima = banco.openbox > 0 ? cpu(banco.openbox) : 0;
    modificheMappa(*banco.vista);
    Volta v;
    const auto inizio = Orologio::now();
    const bool ok = conControllo ? banco.chiedi(p, {{"comando", "digita"}, {"testo", inviato}}).value("ok", false)
                                 : banco.display.esegui({"xdotool", "type", inviato});
    v.ms = std::chrono::duration<double, std::milli>(Orologio::now() - inizio).count();
    if (!ok) return v;
    if (banco.openbox > 0) v.cpuGestore = cpuFinoAQuiete(banco.openbox, prima);
    // xdotool's keys are another program's input: the helper saves once they are 0.65 s old.
    if (!conControllo) std::this_thread::sleep_for(700ms);
    const auto t = banco.letto(p, inviato.size());
    v.esatto = t == inviato || t == inviato + "\n";
    v.modifiche = modificheMappa(*banco.vista);
    return v;
}

Programmi* pronti(benchmark::State& stato) {
    auto& banco = programmi();
    if (banco.pronti) return &banco;
    stato.SkipWithError(("xterm, mousepad or featherpad did not come up: " + banco.elenco.dump()).c_str());
    return nullptr;
}

// The helper's text against the pauses it takes: 180 ms for the activation and 1.5 ms after
// each character.
void inProgramma(benchmark::State& stato, const std::string& nome, const std::string& testo) {
    auto* banco = pronti(stato);
    if (!banco) return;
    const auto& p = banco->programmi.at(nome);
    const double pause = 180 + 1.5 * double(caratteri(testo) + (p.terminale ? 1 : 0));
    std::vector<double> tempi;
    double cpuGestore = 0;
    int esatti = 0, modifiche = 0;
    for (auto _ : stato) {
        const Volta v = unaVolta(*banco, p, testo, true);
        if (v.ms == 0) return stato.SkipWithError("typing failed");
        tempi.push_back(v.ms);
        cpuGestore += v.cpuGestore;
        esatti += v.esatto;
        modifiche += v.modifiche;
        stato.SetIterationTime(v.ms / 1e3);
    }
    const double n = double(stato.iterations());
    stato.counters["esatti"] = esatti / n;
    stato.counters["cpuGestore_ms"] = cpuGestore / n;
    stato.counters["modificheMappa"] = modifiche / n;
    stato.counters["mediana_ms"] = mediana(tempi);
    stato.counters["pause_ms"] = pause;
    stato.counters["rapporto_pause"] = mediana(tempi) / pause;
}

// One word without and one with a character that no key of the layout gives.
const std::string senzaMancanti = "Perche";
const std::string conUnMancante = "Perché";

// The two words in turn in every round, by the helper (second argument 0) or xdotool (1).
void Parola(benchmark::State& stato) {
    auto* banco = pronti(stato);
    if (!banco) return;
    const auto& p = banco->programmi.at(stato.range(0) ? "featherpad" : "mousepad");
    const bool conControllo = stato.range(1) == 0;
    std::vector<double> senza, con;
    double cpuSenza = 0, cpuCon = 0;
    int esatti = 0, modifiche = 0;
    for (auto _ : stato) {
        const Volta a = unaVolta(*banco, p, senzaMancanti, conControllo);
        const Volta b = unaVolta(*banco, p, conUnMancante, conControllo);
        if (a.ms == 0 || b.ms == 0) return stato.SkipWithError("typing failed");
        senza.push_back(a.ms);
        con.push_back(b.ms);
        cpuSenza += a.cpuGestore;
        cpuCon += b.cpuGestore;
        esatti += a.esatto + b.esatto;
        modifiche += b.modifiche;
        stato.SetIterationTime((a.ms + b.ms) / 1e3);
    }
    const double n = double(stato.iterations());
    stato.counters["esatti"] = esatti / (2 * n);
    stato.counters["senza_ms"] = mediana(senza);
    stato.counters["con_ms"] = mediana(con);
    stato.counters["rapporto"] = mediana(con) / mediana(senza);
    stato.counters["cpuGestoreSenza_ms"] = cpuSenza / n;
    stato.counters["cpuGestoreCon_ms"] = cpuCon / n;
    stato.counters["modificheMappaCon"] = modifiche / n;
}

// What no text typed with the checks before each character can go below on this display: the
// 180 ms pause, then per character two round trips (the focus beside the activity watcher's, and
// the look at the keyboard under a grab of the server) and the 1.5 ms pause, slept with the
// helper's timer slack.
void PavimentoDigitazione(benchmark::State& stato) {
    auto* banco = pronti(stato);
    if (!banco) return;
    auto* c = banco->vista->c;
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const std::size_t n = caratteri(misto()) + 1;
    for (auto _ : stato) {
        std::this_thread::sleep_for(180ms);
        for (std::size_t i = 0; i < n; ++i) {
            for (int giro = 0; giro < 2; ++giro)
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            std::this_thread::sleep_for(1500us);
        }
    }
    modificheMappa(*banco->vista);
}

void DigitaMistoXterm(benchmark::State& s) { inProgramma(s, "xterm", misto()); }
void DigitaMistoMousepad(benchmark::State& s) { inProgramma(s, "mousepad", misto()); }

BENCHMARK(PavimentoDigitazione)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(DigitaMistoXterm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(DigitaMistoMousepad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(Parola)
    ->ArgNames({"featherpad", "xdotool"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

void DigitaCjkControllo(benchmark::State& stato) { misura(stato, cjk(), controllo); }
void DigitaCjkXdotool(benchmark::State& stato) { misura(stato, cjk(), xdotool); }
void DigitaMistoControllo(benchmark::State& stato) { misura(stato, misto(), controllo); }
void DigitaMistoXdotool(benchmark::State& stato) { misura(stato, misto(), xdotool); }

BENCHMARK(DigitaCjkControllo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(DigitaCjkXdotool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(DigitaMistoControllo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(DigitaMistoXdotool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

}  // namespace controllo::prova
