// The helper on a headless sway started as the tests start it, side by side with the floor of
// each job and the usual Wayland tools, interleaved round by round: "cattura" of a 1280×800
// terminal against the same screencopy, encoding and Base64 done in process and warm, and
// against grim | base64; "digita" of 200 mixed characters into foot against the pauses the
// command itself takes and against wtype, every text read back from what foot got; "finestre"
// with 20 windows against swaymsg -t get_tree. Every request goes through the running helper's
// standard input and output, every tool run is a whole process, as each is used.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "capture/banco.h"
#include "capture/base64.h"
#include "capture/jpeg.h"
#include "platform/wayland/cattura.h"
#include "platform/wayland/connessione.h"
#include "platform/wayland/ipc.h"
#include "processo.h"
#include "testi.h"
#include "wayland_supporto.h"
#include "x11_supporto.h"

namespace controllo::prova {

namespace {

using namespace std::chrono_literals;
using Orologio = std::chrono::steady_clock;

const std::string chiaveFoot = "linux:exec:/usr/bin/foot";

double secondi(Orologio::time_point da, Orologio::time_point a) {
    return std::chrono::duration<double>(a - da).count();
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A whole run of a tool in the session's environment, as root like the helper.
bool esegui(const std::vector<std::string>& argomenti) {
    const pid_t pid = avviaProcesso(argomenti, "", {{0, -1}, {1, -1}, {2, -1}});
    int stato = 0;
    return pid > 0 && ::waitpid(pid, &stato, 0) == pid && WIFEXITED(stato) && WEXITSTATUS(stato) == 0;
}

std::string contenuto(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Valore richiesta(Valore r) {
    r["programma"] = chiaveFoot;
    r["consentiti"] = {chiaveFoot};
    return r;
}

bool riuscita(const std::string& risposta) { return risposta.find("\"ok\":true") != std::string::npos; }

// One sway at a time: each group of benchmarks has a session of its own, laid out for it, and
// the previous group's ends before the next starts.
struct Sessione {
    std::string nome;
    SwayVirtuale sway;
    std::unique_ptr<HelperX11> helper;
    std::string guasto;
    std::vector<SwayVirtuale::Cliente> clienti;

    Sessione(std::string n, const std::string& configurazione) : nome(std::move(n)), sway("1280x800", configurazione) {
        guasto = sway.guasto();
    }

    void avviaHelper() {
        sway.esporta();
        helper = std::make_unique<HelperX11>("");
    }

    bool foot(const std::string& titolo, const std::vector<std::string>& comando = {}) {
        clienti.push_back(sway.foot(titolo, comando));
        if (!clienti.back().finestra) guasto = "foot \"" + titolo + "\" did not come up";
        return clienti.back().finestra != 0;
    }

    Valore finestre() { return helper->chiedi({{"comando", "finestre"}}).value("finestre", Valore::array()); }
};

std::unique_ptr<Sessione>& attuale() {
    static std::unique_ptr<Sessione> s;
    return s;
}

Sessione* sessione(const std::string& nome, const std::string& configurazione,
                   const std::function<bool(Sessione&)>& prepara) {
    auto& s = attuale();
    if (s && s->nome == nome) return s->guasto.empty() ? s.get() : nullptr;
    s.reset();
    s = std::make_unique<Sessione>(nome, configurazione);
    if (s->guasto.empty() && !prepara(*s) && s->guasto.empty()) s->guasto = "the session's windows did not come up";
    return s->guasto.empty() ? s.get() : nullptr;
}

// What did not come up, for the benchmark that cannot run without it.
const char* guasto() { return attuale() ? attuale()->guasto.c_str() : "no session"; }

// One foot filling the 1280×800 output, without border or title bar, showing a page of source
// text to its last line.
Sessione* sessioneCattura() {
    return sessione("cattura", "default_border none\n", [](Sessione& s) {
        const std::string pagina = s.sway.cartella() + "/pagina.txt";
        std::filesystem::copy_file(std::string(CONTROLLO_RADICE) + "/src/platform/wayland/wayland.cpp", pagina,
                                   std::filesystem::copy_options::overwrite_existing);
        ::chmod(pagina.c_str(), 0644);
        if (!s.foot("pagina", {"sh", "-c", "cat " + pagina + "; exec sleep 100000"})) return false;
        s.avviaHelper();
        const bool intera = attendi([&] {
            const auto f = s.finestre();
            return f.size() == 1 && f[0]["larghezza"] == 1280 && f[0]["altezza"] == 800;
        });
        if (!intera) s.guasto = "foot did not fill the output: " + s.finestre().dump();
        // A terminal that has just started may still be drawing.
        std::this_thread::sleep_for(500ms);
        return intera;
    });
}

// Request to reply line of the running helper; in the same round, paused, the floor on the same
// region (screencopy through the backend's own function on a connection of its own, the
// picture encoded by TurboJPEG at the reply's quality through a handle and buffer made once, and
// its Base64), then grim through base64. grim writes PNG: Debian's is built without JPEG. The
// counters are medians of the rounds.
void CatturaWayland(benchmark::State& stato) {
    Sessione* s = sessioneCattura();
    if (!s) return stato.SkipWithError(guasto());
    auto c = wayland::Connessione::apri(s->sway.socketWayland());
    if (!c || c->g.uscite.empty()) return stato.SkipWithError("no Wayland connection of the benchmark's own");
    const auto f = s->finestre()[0];
    const int x = f["x"], y = f["y"], w = f["larghezza"], h = f["altezza"];
    const Valore cattura = richiesta({{"comando", "cattura"}});
    if (!attendi([&] { return riuscita(s->helper->chiediTesto(cattura)); })) return stato.SkipWithError("no capture");
    const std::string regione =
        std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h);
    const std::string png = "grim -g '" + regione + "' - | base64 > /dev/null";
    BancoCattura pavimento;
    std::vector<double> controllo, minimo, grim;
    for (auto _ : stato) {
        const auto t0 = Orologio::now();
        const std::string risposta = s->helper->chiediTesto(cattura);
        const auto t1 = Orologio::now();
        stato.PauseTiming();
        if (!riuscita(risposta)) return stato.SkipWithError(risposta.substr(0, 200).c_str());
        const auto t2 = Orologio::now();
        const auto foto = wayland::copiaRegione(*c, *c->g.uscite.front(), x, y, w, h);
        if (!foto) return stato.SkipWithError("the floor's screencopy failed");
        benchmark::DoNotOptimize(base64(*pavimento.codifica(*foto, qualitaJpeg[0])));
        const auto t3 = Orologio::now();
        if (!esegui({"bash", "-o", "pipefail", "-c", png})) return stato.SkipWithError("grim failed");
        const auto t4 = Orologio::now();
        controllo.push_back(secondi(t0, t1));
        minimo.push_back(secondi(t2, t3));
        grim.push_back(secondi(t3, t4));
        stato.ResumeTiming();
    }
    stato.counters["controllo_ms"] = mediana(controllo) * 1e3;
    stato.counters["pavimento_ms"] = mediana(minimo) * 1e3;
    stato.counters["rapporto"] = mediana(controllo) / mediana(minimo);
    stato.counters["grim_ms"] = mediana(grim) * 1e3;
    stato.counters["volte_piu_veloce_di_grim"] = mediana(grim) / mediana(controllo);
}

// One foot, tiled alone, whose shell copies what it reads to a file: each text, with its Return,
// is read back from there.
struct Battitura {
    Sessione* s = nullptr;
    std::string file;
    std::size_t letti = 0;

    // What foot got since the last reading, once a line has ended (at most 3 s).
    std::string letto() {
        attendi([&] { return contenuto(file).find('\n', letti) != std::string::npos; }, 3s);
        const auto t = contenuto(file).substr(letti);
        letti += t.size();
        return t;
    }
};

Battitura* battitura() {
    static Battitura b;
    b.s = sessione("digita", "", [](Sessione& s) {
        b.file = s.sway.cartella() + "/foot.txt";
        b.letti = 0;
        if (!s.foot("battitura", {"sh", "-c", "cat > " + b.file})) return false;
        s.avviaHelper();
        return attendi([&] { return s.finestre().size() == 1; });
    });
    return b.s ? &b : nullptr;
}

// Each round the helper types the text and its Return, activation and pauses included: 180 ms
// after the activation and 1.5 ms after each character are the command's own, and the goal is
// to stay within 10 % of them. In the same round, untimed, wtype types the same into foot, and
// its time and exact runs are counters. Before each text the seat is left quiet for 0.8 s, so
// that the helper's guard does not take the other program's keys for the person's.
void DigitaWayland(benchmark::State& stato) {
    Battitura* b = battitura();
    if (!b) return stato.SkipWithError(guasto());
    const std::string testo = misto() + "\n";
    const Valore digita = richiesta({{"comando", "digita"}, {"testo", testo}});
    const double pause = 0.180 + 201 * 0.0015;
    std::vector<double> controllo, wtype;
    int esatti = 0, esattiWtype = 0, primoPersoWtype = 0;
    for (auto _ : stato) {
        stato.PauseTiming();
        std::this_thread::sleep_for(800ms);
        stato.ResumeTiming();
        const auto t0 = Orologio::now();
        const std::string risposta = b->s->helper->chiediTesto(digita);
        const auto t1 = Orologio::now();
        stato.PauseTiming();
        if (!riuscita(risposta)) return stato.SkipWithError(risposta.substr(0, 200).c_str());
        esatti += b->letto() == testo;
        std::this_thread::sleep_for(800ms);
        const auto t2 = Orologio::now();
        if (!esegui({"wtype", misto(), "-k", "Return"})) return stato.SkipWithError("wtype failed");
        const auto t3 = Orologio::now();
        const std::string diWtype = b->letto();
        esattiWtype += diWtype == testo;
        primoPersoWtype += diWtype.size() < testo.size() && testo.ends_with(diWtype);
        // A Return wtype lost would join its text to the helper's next one.
        if (!diWtype.ends_with("\n")) {
            b->s->helper->chiedi(richiesta({{"comando", "digita"}, {"testo", "\n"}}));
            b->letto();
        }
        controllo.push_back(secondi(t0, t1));
        wtype.push_back(secondi(t2, t3));
        stato.ResumeTiming();
    }
    const double n = double(stato.iterations());
    stato.counters["controllo_ms"] = mediana(controllo) * 1e3;
    stato.counters["pause_ms"] = pause * 1e3;
    stato.counters["rapporto_alle_pause"] = mediana(controllo) / pause;
    stato.counters["esatti"] = esatti / n;
    stato.counters["wtype_ms"] = mediana(wtype) * 1e3;
    stato.counters["wtype_esatti"] = esattiWtype / n;
    stato.counters["wtype_senza_il_primo"] = primoPersoWtype / n;
}

// 20 floating foot terminals of 400 × 300 in a cascade.
Sessione* sessioneFinestre() {
    return sessione("finestre", "for_window [app_id=\"foot\"] floating enable\n", [](Sessione& s) {
        for (int i = 0; i < 20; ++i) {
            if (!s.foot("finestra " + std::to_string(i))) return false;
            const std::string con = "[con_id=" + std::to_string(s.clienti.back().finestra) + "] ";
            s.sway.comando(con + "resize set 400 300");
            s.sway.comando(con + "move position " + std::to_string(40 * i) + " " + std::to_string(20 * i));
        }
        s.avviaHelper();
        return attendi([&] { return s.finestre().size() == 20; });
    });
}

// Warm: the helper has listed the windows before. Each round also reads the layout once in
// process through the backend's own IPC (the floor: the compositor writing its tree, and its
// parse), and runs swaymsg -t get_tree, the compositor's own listing, as a whole process; the
// rounds are far enough apart that the helper reads the layout again for each answer.
void FinestreWayland(benchmark::State& stato) {
    Sessione* s = sessioneFinestre();
    if (!s) return stato.SkipWithError(guasto());
    auto ipc = wayland::apriIpcSway(s->sway.socketIpc());
    if (!ipc) return stato.SkipWithError("no IPC connection of the benchmark's own");
    const Valore elenca = {{"comando", "finestre"}};
    std::vector<double> controllo, minimo, swaymsg;
    for (auto _ : stato) {
        const auto t0 = Orologio::now();
        const std::string risposta = s->helper->chiediTesto(elenca);
        const auto t1 = Orologio::now();
        stato.PauseTiming();
        if (!riuscita(risposta)) return stato.SkipWithError(risposta.substr(0, 200).c_str());
        const auto t2 = Orologio::now();
        if (!ipc->albero()) return stato.SkipWithError("the floor's reading failed");
        const auto t3 = Orologio::now();
        if (!esegui({"swaymsg", "-s", s->sway.socketIpc(), "-t", "get_tree"}))
            return stato.SkipWithError("swaymsg failed");
        const auto t4 = Orologio::now();
        controllo.push_back(secondi(t0, t1));
        minimo.push_back(secondi(t2, t3));
        swaymsg.push_back(secondi(t3, t4));
        stato.ResumeTiming();
    }
    stato.counters["controllo_ms"] = mediana(controllo) * 1e3;
    stato.counters["pavimento_ms"] = mediana(minimo) * 1e3;
    stato.counters["rapporto"] = mediana(controllo) / mediana(minimo);
    stato.counters["swaymsg_ms"] = mediana(swaymsg) * 1e3;
    stato.counters["volte_piu_veloce"] = mediana(swaymsg) / mediana(controllo);
}

BENCHMARK(CatturaWayland)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(DigitaWayland)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(FinestreWayland)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace

}  // namespace controllo::prova
