#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "x11_supporto.h"

extern char** environ;

namespace controllo::prova {

namespace {

using namespace std::chrono_literals;
using Orologio = std::chrono::steady_clock;

// The built helper as the parent runs it, with its pid, its standard error kept in a file
// and its exit status at hand, so that a test can signal it and see how it ended.
class Helper {
public:
    Helper(const std::string& display, const std::string& errori) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> ambiente;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0) ambiente.emplace_back(*e);
        ambiente.push_back("DISPLAY=" + display);
        std::vector<char*> env, argv = {const_cast<char*>(CONTROLLO_ESEGUIBILE), nullptr};
        for (auto& a : ambiente) env.push_back(a.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t azioni;
        posix_spawn_file_actions_init(&azioni);
        posix_spawn_file_actions_adddup2(&azioni, in[0], 0);
        posix_spawn_file_actions_adddup2(&azioni, out[1], 1);
        posix_spawn_file_actions_addopen(&azioni, 2, errori.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, argv[0], &azioni, nullptr, argv.data(), env.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&azioni);
        ::close(in[0]);
        ::close(out[1]);
        ingresso_ = in[1];
        uscita_ = out[0];
    }
    ~Helper() {
        if (ingresso_ >= 0) ::close(ingresso_);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(uscita_);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    void scrivi(Valore richiesta) {
        richiesta["richiesta"] = std::to_string(++numero_);
        const std::string testo = richiesta.dump() + "\n";
        ASSERT_EQ(::write(ingresso_, testo.data(), testo.size()), static_cast<ssize_t>(testo.size()));
    }

    // The next reply line, or nothing after `limite`.
    std::optional<std::string> riga(std::chrono::milliseconds limite = 10s) {
        const auto fine = Orologio::now() + limite;
        for (;;) {
            if (const auto a = resto_.find('\n'); a != std::string::npos) {
                std::string r = resto_.substr(0, a);
                resto_.erase(0, a + 1);
                return r;
            }
            const auto attesa = std::chrono::duration_cast<std::chrono::milliseconds>(fine - Orologio::now()).count();
            pollfd p{uscita_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(attesa, 0))) <= 0) return std::nullopt;
            char blocco[65536];
            const ssize_t n = ::read(uscita_, blocco, sizeof blocco);
            if (n <= 0) return std::nullopt;
            resto_.append(blocco, static_cast<std::size_t>(n));
        }
    }

    Valore chiedi(Valore richiesta, std::chrono::milliseconds limite = 10s) {
        scrivi(std::move(richiesta));
        const auto r = riga(limite);
        return r ? Valore::parse(*r, nullptr, false) : Valore();
    }

    // The exit status, or -1 when a signal ended it or it did not end within `limite`.
    int fine(std::chrono::milliseconds limite = 10s) {
        const auto scadenza = Orologio::now() + limite;
        int stato = 0;
        while (Orologio::now() < scadenza) {
            if (::waitpid(pid, &stato, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
            }
            std::this_thread::sleep_for(5ms);
        }
        return -1;
    }

    pid_t pid = -1;

private:
    int ingresso_ = -1, uscita_ = -1;
    std::string resto_;
    int numero_ = 0;
};

std::string chiave(const std::string& eseguibile) {
    return "linux:exec:" + std::filesystem::canonical(eseguibile).string();
}

Valore per(const std::string& programma, Valore richiesta) {
    richiesta["programma"] = programma;
    richiesta["consentiti"] = {programma};
    return richiesta;
}

struct StatoTastiera {
    std::uint16_t pulsanti = 0;  // the pointer's button mask
    bool tasti = false;          // any key down
};

StatoTastiera statoServer(VistaX& v) {
    StatoTastiera s;
    if (auto* p = xcb_query_pointer_reply(v.c, xcb_query_pointer(v.c, v.radice), nullptr)) {
        s.pulsanti = p->mask & 0x1f00;
        std::free(p);
    }
    if (auto* k = xcb_query_keymap_reply(v.c, xcb_query_keymap(v.c), nullptr)) {
        for (auto byte : k->keys) s.tasti = s.tasti || byte != 0;
        std::free(k);
    }
    return s;
}

Punto puntatore(VistaX& v) {
    auto* p = xcb_query_pointer_reply(v.c, xcb_query_pointer(v.c, v.radice), nullptr);
    const Punto punto = p ? Punto{double(p->root_x), double(p->root_y)} : Punto{};
    std::free(p);
    return punto;
}

// Sends the request until the action has visibly started: on a loaded machine the window
// manager may bring the target forward too late for a first try, which then fails at once.
bool avviaAzione(Helper& helper, const Valore& richiesta, const std::function<bool()>& iniziata) {
    for (int tentativo = 0; tentativo < 5; ++tentativo) {
        helper.scrivi(richiesta);
        std::optional<std::string> risposta;
        attendi([&] { return iniziata() || (risposta = helper.riga(0ms)); }, 20s);
        if (iniziata()) return true;
        if (!risposta) return false;
    }
    return false;
}

// A drag from (50, 50) to (400, 300) of the target, or `testo` typed into it, once its log shows
// the button down or twenty keys.
bool avviaAzioneLunga(Helper& helper, const std::string& programma, const std::string& registro, bool trascina,
                      const std::string& testo) {
    const Valore richiesta =
        trascina ? Valore{{"comando", "mouse"}, {"azione", "trascina"}, {"x", 50}, {"y", 50}, {"aX", 400}, {"aY", 300}}
                 : Valore{{"comando", "digita"}, {"testo", testo}};
    return avviaAzione(helper, per(programma, richiesta),
                       [&] { return quanti(registro, trascina ? "premuto" : "tasto") >= (trascina ? 1u : 20u); });
}

class X11Sicurezza : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.pronto()) << "Xvfb or openbox did not come up";
        vista = std::make_unique<VistaX>(display.nome());
        errori = cartella / "errori.txt";
    }

    std::unique_ptr<Helper> avvia(const std::vector<std::string>& titoli) {
        auto h = std::make_unique<Helper>(display.nome(), errori);
        attendi(
            [&] {
                const auto f = h->chiedi({{"comando", "finestre"}})["finestre"];
                std::size_t visti = 0;
                for (const auto& w : f)
                    for (const auto& t : titoli) visti += w.value("titolo", "") == t;
                return visti == titoli.size();
            },
            10s);
        return h;
    }

    DisplayVirtuale display;
    std::unique_ptr<VistaX> vista;
    CartellaTemporanea cartella;
    std::string errori;
};

struct CasoSegnale {
    const char* nome;
    int segnale;
    bool trascina;  // else a long "digita"
};

class X11Segnali : public X11Sicurezza, public ::testing::WithParamInterface<CasoSegnale> {};

// The signal comes while the helper holds the left button half-way through a drag, or
// while spare keycodes are bound half-way through a text the layout lacks.
TEST_P(X11Segnali, RilasciaRipristinaEdEsceConZero) {
    const auto& caso = GetParam();
    const auto a = display.cliente("bersaglio", 100, 100, 500, 400, 0x3366cc);
    const auto mappaPrima = vista->mappa();
    auto helper = avvia({"bersaglio"});
    spostaIlPuntatore(*vista, 1000, 900);
    const auto programma = chiave(CONTROLLO_CLIENTE_X11);
    std::string fuoriMappa;
    for (int i = 0; i < 1500; ++i) fuoriMappa += i % 2 ? "ж" : "щ";
    ASSERT_TRUE(avviaAzioneLunga(*helper, programma, a.registro, caso.trascina, fuoriMappa))
        << "the action did not start";
    ::kill(helper->pid, caso.segnale);
    EXPECT_EQ(helper->fine(), 0);
    EXPECT_EQ(contenuto(errori), "");
    const auto stato = statoServer(*vista);
    EXPECT_EQ(stato.pulsanti, 0) << "a button is still held";
    EXPECT_FALSE(stato.tasti) << "a key is still held";
    EXPECT_EQ(vista->mappa(), mappaPrima) << "the key map was left changed";
    if (caso.trascina) {
        EXPECT_EQ(puntatore(*vista), (Punto{1000, 900}));
        // The target logs the release a moment after the server delivered it.
        attendi([&] { return quanti(a.registro, "rilasciato") >= 1; }, 2s);
        EXPECT_EQ(quanti(a.registro, "rilasciato"), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casi, X11Segnali,
    ::testing::Values(CasoSegnale{"termTrascina", SIGTERM, true}, CasoSegnale{"intTrascina", SIGINT, true},
                      CasoSegnale{"hupTrascina", SIGHUP, true}, CasoSegnale{"termDigita", SIGTERM, false},
                      CasoSegnale{"intDigita", SIGINT, false}, CasoSegnale{"hupDigita", SIGHUP, false}),
    [](const auto& caso) { return std::string(caso.param.nome); });

class X11Fermato : public X11Sicurezza, public ::testing::WithParamInterface<CasoSegnale> {};

// A helper stopped half-way through an action (a loaded machine, a debugger) and resumed
// later reads the echoes of its own events late: they are still its own, not the person's.
TEST_P(X11Fermato, RiprendeSenzaScambiarsiPerLaPersona) {
    const auto& caso = GetParam();
    const auto a = display.cliente("bersaglio", 100, 100, 500, 400, 0x3366cc);
    auto helper = avvia({"bersaglio"});
    const auto programma = chiave(CONTROLLO_CLIENTE_X11);
    std::string testo;
    for (int i = 0; i < 300; ++i) testo += i % 3 ? "a" : "ж";
    ASSERT_TRUE(avviaAzioneLunga(*helper, programma, a.registro, caso.trascina, testo)) << "the action did not start";
    ::kill(helper->pid, SIGSTOP);
    std::this_thread::sleep_for(1500ms);
    ::kill(helper->pid, SIGCONT);
    const auto risposta = helper->riga();
    ASSERT_TRUE(risposta) << "no reply";
    ASSERT_TRUE(Valore::parse(*risposta)["ok"]) << *risposta;
    if (caso.trascina) {
        EXPECT_TRUE(attendi([&] { return quanti(a.registro, "rilasciato") >= 1; }, 2s));
        EXPECT_EQ(quanti(a.registro, "premuto"), 1u);
    } else {
        EXPECT_TRUE(attendi([&] { return testoRicevuto(a.registro).size() >= testo.size(); }, 5s));
        EXPECT_EQ(testoRicevuto(a.registro), testo);
    }
}

INSTANTIATE_TEST_SUITE_P(Casi, X11Fermato,
                         ::testing::Values(CasoSegnale{"trascina", SIGSTOP, true},
                                           CasoSegnale{"digita", SIGSTOP, false}),
                         [](const auto& caso) { return std::string(caso.param.nome); });

// Idle, waiting for the next line, the helper ends at once too.
TEST_F(X11Sicurezza, SegnaleFraLeRichieste) {
    auto helper = avvia({});
    ::kill(helper->pid, SIGTERM);
    EXPECT_EQ(helper->fine(3s), 0);
    EXPECT_EQ(contenuto(errori), "");
}

// Another program takes the focus while a long text is typed: the typing stops at once.
TEST_F(X11Sicurezza, FuocoRubatoDuranteLaDigitazione) {
    const auto copia = cartella / "intruso";
    std::filesystem::copy_file(CONTROLLO_CLIENTE_X11, copia);
    std::filesystem::permissions(copia, std::filesystem::perms::owner_all);
    const auto a = display.cliente("bersaglio", 100, 100, 400, 300, 0x3366cc);
    DisplayVirtuale::Cliente b;
    b.registro = cartella / "intruso.jsonl";
    b.pid = display.avvia({copia, "--titolo", "intruso", "--x", "600", "--y", "100", "--registro", b.registro});
    ASSERT_TRUE(attendi([&] { return quanti(b.registro, "esposta") >= 1; })) << "the intruder did not show";
    auto helper = avvia({"bersaglio", "intruso"});
    const auto finestraB = vista->finestraTitolata("intruso");
    ASSERT_TRUE(finestraB);
    ASSERT_TRUE(avviaAzione(
        *helper, per(chiave(CONTROLLO_CLIENTE_X11), {{"comando", "digita"}, {"testo", std::string(4000, 'x')}}),
        [&] { return quanti(a.registro, "tasto") >= 50; }))
        << "typing did not start";
    attivaDaFuori(*vista, *finestraB);
    const auto r = helper->riga(20s);
    ASSERT_TRUE(r) << "no reply";
    const auto risposta = Valore::parse(*r);
    EXPECT_EQ(risposta.value("codice", ""), "fuoco_cambiato") << *r;
    EXPECT_EQ(risposta.value("errore", ""), "Il programma scelto non è in primo piano.");
    EXPECT_LT(quanti(a.registro, "tasto"), 4000u);
    EXPECT_LE(quanti(b.registro, "tasto"), 3u) << "characters reached the other program";
    EXPECT_FALSE(statoServer(*vista).tasti);
}

// After the server is gone every request is answered as with no display at all.
TEST_F(X11Sicurezza, ServerMortoComeNessunDisplay) {
    display.cliente("bersaglio", 100, 100, 400, 300, 0x3366cc);
    auto helper = avvia({"bersaglio"});
    ASSERT_FALSE(helper->chiedi({{"comando", "finestre"}})["finestre"].empty());
    const auto scelta = helper->chiedi({{"comando", "piattaforma"}});
    EXPECT_EQ(scelta.value("piattaforma", ""), "x11") << scelta.dump();
    EXPECT_TRUE(scelta.value("motivo", "").starts_with("Il display X risponde (DISPLAY=")) << scelta.dump();
    ::kill(display.pidServer(), SIGKILL);
    std::this_thread::sleep_for(200ms);
    const auto programma = chiave(CONTROLLO_CLIENTE_X11);
    EXPECT_EQ(helper->chiedi({{"comando", "finestre"}}, 3s)["finestre"], Valore::array());
    EXPECT_EQ(helper->chiedi({{"comando", "programmi"}}, 3s)["programmi"], Valore::array());
    for (const char* comando : {"digita", "attiva"}) {
        const auto r = helper->chiedi(per(programma, {{"comando", comando}, {"testo", "ciao"}}), 3s);
        EXPECT_EQ(r.value("codice", ""), "accessibilita") << comando << ": " << r.dump();
    }
    EXPECT_EQ(helper->chiedi({{"comando", "richiedi-schermo"}}, 3s).value("concesso", true), false);
    EXPECT_EQ(helper->chiedi(per(programma, {{"comando", "cattura"}}), 3s).value("ok", true), false);
    EXPECT_EQ(contenuto(errori), "");
}

// While another client holds a grab of the server, a request fails after the deadline
// instead of waiting for the whole grab, and the helper works again once the grab ends.
TEST_F(X11Sicurezza, PresaDelServerHaUnaScadenza) {
    display.cliente("bersaglio", 100, 100, 400, 300, 0x3366cc);
    auto helper = avvia({"bersaglio"});
    const auto uscita = cartella / "presa.txt";
    display.avvia({display.eseguibileCliente(), "--persona", "afferra", "--x", "7000"}, uscita);
    ASSERT_TRUE(attendi([&] { return contenuto(uscita).find("afferrato") != std::string::npos; }))
        << "the grab did not start";
    const auto inizio = Orologio::now();
    const auto r = helper->chiedi({{"comando", "finestre"}}, 6s);
    const auto durata = Orologio::now() - inizio;
    EXPECT_EQ(r.value("codice", ""), "nativo") << r.dump();
    EXPECT_NE(r.value("errore", "").find("non ha risposto"), std::string::npos) << r.dump();
    EXPECT_LT(durata, 5s);
    EXPECT_TRUE(attendi([&] { return !helper->chiedi({{"comando", "finestre"}}, 8s)["finestre"].empty(); }, 10s));
}

}  // namespace

// A server that accepts the connection and never says a word: the helper still answers its
// first request within the deadline, as with no display.
TEST(X11Avvio, ServerMutoAllAvvio) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in indirizzo{};
    indirizzo.sin_family = AF_INET;
    indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int numero = -1;
    for (int n = 500; n < 900 && numero < 0; ++n) {
        indirizzo.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
        if (::bind(s, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) == 0) numero = n;
    }
    ASSERT_GE(numero, 0);
    ASSERT_EQ(::listen(s, 4), 0);
    CartellaTemporanea cartella;
    const auto errori = cartella / "errori.txt";
    Helper helper("127.0.0.1:" + std::to_string(numero), errori);
    const auto inizio = Orologio::now();
    const auto r = helper.chiedi({{"comando", "finestre"}}, 8s);
    EXPECT_LT(Orologio::now() - inizio, 5s);
    EXPECT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["finestre"], Valore::array());
    ::close(s);
}

}  // namespace controllo::prova
