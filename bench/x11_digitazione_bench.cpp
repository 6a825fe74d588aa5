// Typing on a virtual X display with openbox, the helper side by side with `xdotool type`: 200
// distinct CJK characters, and 200 characters of mixed text (Italian, €, ß, Greek, CJK, emoji,
// ASCII). Every run checks that the test client received the text exactly, and reports the
// window manager's CPU time for the text until it is idle again, and how long a window mapped
// right after waits to be managed. Then real programs on one display: the mixed text into xterm
// and mousepad (GTK) against the pauses "digita" itself takes, and a word with and without one
// character the layout lacks into mousepad and featherpad (Qt), each text read back from what the
// program got.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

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
    int esatti = 0;
    for (auto _ : stato) {
        stato.PauseTiming();
        std::this_thread::sleep_for(700ms);
        const std::size_t gia = s.ricevuto().size();
        const double prima = cpu(s.openbox);
        stato.ResumeTiming();
        if (!digita(testo)) return stato.SkipWithError("typing failed");
        stato.PauseTiming();
        gestita += s.gestitaDopo();
        attendi([&] { return s.ricevuto().size() >= gia + testo.size(); }, 3s);
        esatti += s.ricevuto().substr(gia) == testo;
        cpuGestore += cpuFinoAQuiete(s.openbox, prima);
        if (s.ricevuto().size() > gia + testo.size()) std::this_thread::sleep_for(200ms);
        stato.ResumeTiming();
    }
    const double n = double(stato.iterations());
    stato.counters["esatti"] = esatti / n;
    stato.counters["cpuGestore_ms"] = cpuGestore / n;
    stato.counters["gestitaDopo_ms"] = gestita / n;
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

// The helper types with the pauses the command prescribes: 180 ms for the activation and 1.5 ms
// after each character. xdotool gets the program in front first, untimed.
template <bool conControllo>
void inProgramma(benchmark::State& stato, const std::string& nome, const std::string& testo) {
    auto& banco = programmi();
    if (!banco.pronti)
        return stato.SkipWithError(("xterm, mousepad or featherpad did not come up: " + banco.elenco.dump()).c_str());
    const auto& p = banco.programmi.at(nome);
    const std::string inviato = testo + (p.terminale ? "\n" : "");
    double cpuGestore = 0;
    int esatti = 0;
    for (auto _ : stato) {
        stato.PauseTiming();
        if (!conControllo) banco.chiedi(p, {{"comando", "attiva"}});
        std::this_thread::sleep_for(700ms);
        const double prima = banco.openbox > 0 ? cpu(banco.openbox) : 0;
        stato.ResumeTiming();
        const bool ok = conControllo ? banco.chiedi(p, {{"comando", "digita"}, {"testo", inviato}}).value("ok", false)
                                     : banco.display.esegui({"xdotool", "type", inviato});
        if (!ok) return stato.SkipWithError("typing failed");
        stato.PauseTiming();
        if (banco.openbox > 0) cpuGestore += cpuFinoAQuiete(banco.openbox, prima);
        // xdotool's keys are another program's input: the helper saves once they are 0.65 s old.
        if (!conControllo) std::this_thread::sleep_for(700ms);
        const auto t = banco.letto(p, inviato.size());
        esatti += t == inviato || t == inviato + "\n";
        stato.ResumeTiming();
    }
    const double n = double(stato.iterations());
    stato.counters["esatti"] = esatti / n;
    stato.counters["cpuGestore_ms"] = cpuGestore / n;
}

// One word without and one with a character that no key of the layout gives.
const std::string senzaMancanti = "Perche";
const std::string conUnMancante = "Perché";

void DigitaMistoXterm(benchmark::State& s) { inProgramma<true>(s, "xterm", misto()); }
void DigitaMistoMousepad(benchmark::State& s) { inProgramma<true>(s, "mousepad", misto()); }
void ParolaMousepad(benchmark::State& s) { inProgramma<true>(s, "mousepad", senzaMancanti); }
void ParolaMancanteMousepad(benchmark::State& s) { inProgramma<true>(s, "mousepad", conUnMancante); }
void ParolaFeatherpad(benchmark::State& s) { inProgramma<true>(s, "featherpad", senzaMancanti); }
void ParolaMancanteFeatherpad(benchmark::State& s) { inProgramma<true>(s, "featherpad", conUnMancante); }
void ParolaMousepadXdotool(benchmark::State& s) { inProgramma<false>(s, "mousepad", senzaMancanti); }
void ParolaMancanteMousepadXdotool(benchmark::State& s) { inProgramma<false>(s, "mousepad", conUnMancante); }
void ParolaFeatherpadXdotool(benchmark::State& s) { inProgramma<false>(s, "featherpad", senzaMancanti); }
void ParolaMancanteFeatherpadXdotool(benchmark::State& s) { inProgramma<false>(s, "featherpad", conUnMancante); }

BENCHMARK(DigitaMistoXterm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(DigitaMistoMousepad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(ParolaMousepad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(ParolaMancanteMousepad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(ParolaFeatherpad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(ParolaMancanteFeatherpad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(ParolaMousepadXdotool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(ParolaMancanteMousepadXdotool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(ParolaFeatherpadXdotool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(ParolaMancanteFeatherpadXdotool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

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
