#include <gtest/gtest.h>

#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <thread>

#include "cattura_supporto.h"
#include "x11_supporto.h"

namespace controllo::prova {

namespace {

using namespace std::chrono_literals;

// A witness client: its window shows one colour and its log holds every key and button it got.
struct Testimone {
    pid_t pid = -1;
    std::string registro;
};

// A witness writes its log a moment after the server delivered: counts that bound what reached a
// program are taken after this.
void assestati() { std::this_thread::sleep_for(150ms); }

// The witness's log up to the mark the person sent its window right after acting, the
// `esposte`-th exposure after the ones it had logged before: the server delivered the mark after
// every key it delivered before the person acted, however late the witness writes its log.
std::vector<Valore> finoAlSegno(const Testimone& t, std::size_t esposte) {
    EXPECT_TRUE(attendi([&] { return quanti(t.registro, "esposta") > esposte; })) << "the witness never saw the mark";
    std::vector<Valore> esito;
    std::size_t viste = 0;
    for (auto& r : righe(t.registro)) {
        if (r.value("evento", "") == "esposta" && ++viste > esposte) break;
        esito.push_back(std::move(r));
    }
    return esito;
}

Punto puntatore(VistaX& v) {
    const Risposta<xcb_query_pointer_reply_t> p(
        xcb_query_pointer_reply(v.c, xcb_query_pointer(v.c, v.radice), nullptr));
    return p ? Punto{double(p->root_x), double(p->root_y)} : Punto{};
}

bool tuttoLibero(VistaX& v) {
    const Risposta<xcb_query_pointer_reply_t> p(
        xcb_query_pointer_reply(v.c, xcb_query_pointer(v.c, v.radice), nullptr));
    const Risposta<xcb_query_keymap_reply_t> k(xcb_query_keymap_reply(v.c, xcb_query_keymap(v.c), nullptr));
    bool libero = p && (p->mask & 0x1f00) == 0;
    for (int i = 0; k && i < 32; ++i) libero = libero && k->keys[i] == 0;
    return libero;
}

// One display with openbox for the whole suite; each test starts and ends its own clients and
// helper. The programs that are not allowed run a copy of the client under another name, one
// of them a name the desktop's file-chooser portals have.
class X11Guardie : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display_ = new DisplayVirtuale();
        cartella_ = new CartellaTemporanea();
        intruso_ = *cartella_ / "intruso";
        std::filesystem::copy_file(CONTROLLO_CLIENTE_X11, intruso_);
        std::filesystem::permissions(intruso_, std::filesystem::perms::owner_all);
        portaleFinto_ = *cartella_ / "xdg-desktop-portal-evil";
        std::filesystem::copy_file(CONTROLLO_CLIENTE_X11, portaleFinto_);
        std::filesystem::permissions(portaleFinto_, std::filesystem::perms::owner_all);
    }
    static void TearDownTestSuite() {
        delete display_;
        delete cartella_;
    }

    void SetUp() override {
        ASSERT_TRUE(display_->pronto()) << display_->guasto();
        vista = std::make_unique<VistaX>(display_->nome());
        spostaIlPuntatore(*vista, 1200, 1000);
    }
    void TearDown() override {
        helper.reset();
        for (const auto pid : avviati_) display_->termina(pid);
    }

    Testimone testimone(const std::string& titolo, int x, int y, int l, int a, const std::vector<std::string>& altro,
                        const std::string& programma = intruso_) {
        Testimone t;
        t.registro = *cartella_ / (titolo + std::to_string(++numero_) + ".jsonl");
        std::vector<std::string> argomenti = {programma,
                                              "--titolo",
                                              titolo,
                                              "--x",
                                              std::to_string(x),
                                              "--y",
                                              std::to_string(y),
                                              "--larghezza",
                                              std::to_string(l),
                                              "--altezza",
                                              std::to_string(a),
                                              "--registro",
                                              t.registro};
        argomenti.insert(argomenti.end(), altro.begin(), altro.end());
        t.pid = display_->avvia(argomenti);
        avviati_.push_back(t.pid);
        EXPECT_TRUE(attendi([&] { return quanti(t.registro, "esposta") >= 1; })) << titolo << " did not show";
        return t;
    }

    // Whether the helper lists a window of that title within the usual wait.
    bool elencata(const std::string& titolo) {
        return attendi([&] {
            const auto finestre = helper->chiedi({{"comando", "finestre"}})["finestre"];
            for (const auto& f : finestre)
                if (f.value("titolo", "") == titolo) return true;
            return false;
        });
    }

    // The allowed program's window, and a helper that lists it.
    Testimone bersaglio() {
        auto t = testimone("bersaglio", 100, 100, 400, 300, {}, CONTROLLO_CLIENTE_X11);
        helper = std::make_unique<HelperX11>(display_->nome());
        EXPECT_TRUE(elencata("bersaglio")) << "the helper does not list the target";
        return t;
    }

    // Tells a witness to grab or take the focus (SIGUSR2) and waits until it did.
    static void agisca(const Testimone& t) {
        ::kill(t.pid, SIGUSR2);
        EXPECT_TRUE(attendi([&] { return quanti(t.registro, "fatto") >= 1; })) << "the witness did not act";
    }

    static Valore su(Valore richiesta) {
        const std::string chiave = "linux:exec:" + std::filesystem::canonical(CONTROLLO_CLIENTE_X11).string();
        richiesta["programma"] = chiave;
        richiesta["consentiti"] = {chiave};
        return richiesta;
    }

    static Valore clic(int x, int y) { return su({{"comando", "mouse"}, {"azione", "clic"}, {"x", x}, {"y", y}}); }

    static inline DisplayVirtuale* display_ = nullptr;
    static inline CartellaTemporanea* cartella_ = nullptr;
    static inline std::string intruso_;
    static inline std::string portaleFinto_;
    std::unique_ptr<VistaX> vista;
    std::unique_ptr<HelperX11> helper;

private:
    std::vector<pid_t> avviati_;
    // The logs share the suite's folder: numbered across the suite, a test never reads another's.
    static inline int numero_ = 0;
};

std::string testoLungo(std::size_t n) {
    std::string t;
    for (std::size_t i = 0; i < n; ++i) t += static_cast<char>('a' + i % 26);
    return t;
}

// Another program holds the keyboard (an open menu does) before the text, or takes it half-way.
TEST_F(X11Guardie, PresaDellaTastiera) {
    const auto t = bersaglio();
    const auto prima = testimone("menu", 600, 100, 200, 150, {"--afferra", "tastiera", "--senza-fuoco"});
    agisca(prima);
    const auto r = helper->chiedi(su({{"comando", "digita"}, {"testo", testoLungo(50)}}));
    assestati();
    EXPECT_EQ(r.value("codice", ""), "fuoco_cambiato") << r.dump();
    EXPECT_NE(r.value("errore", "").find("tastiera"), std::string::npos) << r.dump();
    EXPECT_EQ(quanti(prima.registro, "tasto"), 0u);
    EXPECT_EQ(quanti(t.registro, "tasto"), 0u);
    display_->termina(prima.pid);

    const auto durante = testimone("menu2", 600, 300, 200, 150, {"--afferra", "tastiera", "--senza-fuoco"});
    helper->invia(su({{"comando", "digita"}, {"testo", testoLungo(1500)}}));
    ASSERT_TRUE(attendi([&] { return quanti(t.registro, "tasto") >= 40; }, 10s)) << "typing did not start";
    agisca(durante);
    const auto r2 = helper->risposta();
    assestati();
    EXPECT_EQ(r2.value("codice", ""), "fuoco_cambiato") << r2.dump();
    EXPECT_LE(quanti(durante.registro, "tasto"), 1u) << "keys reached the program that grabbed the keyboard";
    RecordProperty("tastiAlMenu", std::to_string(quanti(durante.registro, "tasto")));
    EXPECT_TRUE(tuttoLibero(*vista));
}

// Another program holds the pointer: nothing is pressed.
TEST_F(X11Guardie, PresaDelPuntatore) {
    const auto t = bersaglio();
    const auto menu = testimone("menu", 600, 100, 200, 150, {"--afferra", "puntatore", "--senza-fuoco"});
    agisca(menu);
    for (const char* azione : {"clic", "trascina"}) {
        const auto r = helper->chiedi(
            su({{"comando", "mouse"}, {"azione", azione}, {"x", 500}, {"y", 500}, {"aX", 700}, {"aY", 700}}));
        EXPECT_EQ(r.value("codice", ""), "fuoco_cambiato") << azione << ": " << r.dump();
        EXPECT_NE(r.value("errore", "").find("mouse"), std::string::npos) << r.dump();
    }
    assestati();
    EXPECT_EQ(quanti(menu.registro, "premuto"), 0u);
    EXPECT_EQ(quanti(t.registro, "premuto"), 0u);
    EXPECT_EQ(puntatore(*vista), (Punto{1200, 1000}));
}

struct CasoCopertura {
    const char* nome;
    std::vector<std::string> opzioni;
};

class X11Coperture : public X11Guardie, public ::testing::WithParamInterface<CasoCopertura> {};

// A tooltip, a notification or a window kept above covers the middle of the target: a click
// there is refused, one beside it lands.
TEST_P(X11Coperture, IlClicSulCopertoERifiutato) {
    const auto t = bersaglio();
    auto opzioni = GetParam().opzioni;
    opzioni.push_back("--senza-fuoco");
    const auto sopra = testimone("copertura", 250, 200, 100, 100, opzioni);
    const auto r = helper->chiedi(clic(500, 500));
    assestati();
    EXPECT_EQ(r.value("codice", ""), "puntatore") << r.dump();
    EXPECT_EQ(quanti(sopra.registro, "premuto"), 0u) << "the click reached the covering window";
    const auto accanto = helper->chiedi(clic(100, 100));
    EXPECT_TRUE(accanto.value("ok", false)) << accanto.dump();
    EXPECT_TRUE(attendi([&] { return quanti(t.registro, "premuto") == 1; }, 2s));
    assestati();
    EXPECT_EQ(quanti(sopra.registro, "premuto"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Casi, X11Coperture,
                         ::testing::Values(CasoCopertura{"sovrapposta", {"--sovrapposta"}},
                                           CasoCopertura{"sempreSopra", {"--sopra"}}),
                         [](const auto& caso) { return std::string(caso.param.nome); });

// Another client makes a child window inside the target's: a click on it is refused, and when
// it takes the focus half-way through a text the typing stops.
TEST_F(X11Guardie, FinestraFigliaAltrui) {
    const auto t = bersaglio();
    const auto finestra = vista->finestraTitolata("bersaglio");
    ASSERT_TRUE(finestra);
    const auto figlia =
        testimone("figlia", 150, 100, 100, 100, {"--dentro", std::to_string(*finestra), "--prendi-fuoco"});
    const auto r = helper->chiedi(clic(500, 500));
    assestati();
    EXPECT_EQ(r.value("codice", ""), "puntatore") << r.dump();
    EXPECT_EQ(quanti(figlia.registro, "premuto"), 0u);
    EXPECT_EQ(quanti(t.registro, "premuto"), 0u);

    helper->invia(su({{"comando", "digita"}, {"testo", testoLungo(1500)}}));
    ASSERT_TRUE(attendi([&] { return quanti(t.registro, "tasto") >= 40; }, 10s)) << "typing did not start";
    agisca(figlia);
    const auto r2 = helper->risposta();
    assestati();
    EXPECT_EQ(r2.value("codice", ""), "fuoco_cambiato") << r2.dump();
    EXPECT_LE(quanti(figlia.registro, "tasto"), 1u) << "keys reached the foreign child window";
    RecordProperty("tastiAllaFiglia", std::to_string(quanti(figlia.registro, "tasto")));
}

// A program merely named like a file-chooser portal, run from a temporary folder, maps a dialog
// for the target: it is not the target's panel, so the picture leaves it out, a click on it is
// refused and no key reaches it.
TEST_F(X11Guardie, PortaleSoloDiNome) {
    const auto t = bersaglio();
    const auto finestra = vista->finestraTitolata("bersaglio");
    ASSERT_TRUE(finestra);
    const auto portale = testimone("scegli un file", 150, 150, 300, 200,
                                   {"--per", std::to_string(*finestra), "--colore", "cc3333"}, portaleFinto_);
    ASSERT_TRUE(elencata("scegli un file")) << "the helper does not list the dialog";

    const auto foto = helper->chiedi(su({{"comando", "cattura"}}));
    ASSERT_TRUE(foto.value("ok", false)) << foto.dump().substr(0, 300);
    const auto pixel = decodifica(daBase64(foto["immagine"]));
    ASSERT_TRUE(pixel);
    std::size_t suoi = 0, delDialogo = 0;
    for (int y = 0; y < pixel->altezza; ++y)
        for (int x = 0; x < pixel->larghezza; ++x) {
            suoi += vicino(pixel->pixel(x, y), rgbDi(0x3366ccff), 40);
            delDialogo += vicino(pixel->pixel(x, y), rgbDi(0xcc3333ff), 40);
        }
    EXPECT_EQ(delDialogo, 0u) << "the picture shows the dialog of a program named like a portal";
    EXPECT_GT(suoi, 0u);

    const auto r = helper->chiedi(clic(500, 500));
    const auto d = helper->chiedi(su({{"comando", "digita"}, {"testo", testoLungo(200)}}));
    assestati();
    // Refused either because the dialog keeps the focus from the target or because it is what
    // lies under the point, as the window manager has it.
    EXPECT_TRUE(r.value("codice", "") == "fuoco_cambiato" || r.value("codice", "") == "puntatore") << r.dump();
    EXPECT_EQ(d.value("codice", ""), "fuoco_cambiato") << d.dump();
    EXPECT_EQ(quanti(portale.registro, "premuto"), 0u) << "the click reached the dialog";
    EXPECT_EQ(quanti(portale.registro, "tasto"), 0u) << "keys reached the dialog";
    EXPECT_TRUE(tuttoLibero(*vista));
}

// Someone else's key half-way through a text stops it as a move does, the first character
// after it at the latest.
TEST_F(X11Guardie, UnTastoAltruiFermaIlTesto) {
    const auto t = bersaglio();
    helper->invia(su({{"comando", "digita"}, {"testo", testoLungo(1500)}}));
    ASSERT_TRUE(attendi([&] { return testoRicevuto(t.registro).size() >= 40; }, 10s)) << "typing did not start";
    const std::size_t esposte = quanti(t.registro, "esposta");
    display_->persona("tasto", 0, 0, *vista->finestraTitolata("bersaglio"));
    const auto visti = testoDi(finoAlSegno(t, esposte)).size();
    const auto r = helper->risposta();
    assestati();
    EXPECT_EQ(r.value("codice", ""), "persona_attiva") << r.dump();
    EXPECT_LE(testoRicevuto(t.registro).size() - visti, 1u) << "typing went on after the key";
}

// The person moves the mouse during a text and during a drag: the action stops at once, lets go
// of the button, and the pointer stays where the person put it.
TEST_F(X11Guardie, LaPersonaInterviene) {
    const auto t = bersaglio();
    helper->invia(su({{"comando", "digita"}, {"testo", testoLungo(1500)}}));
    ASSERT_TRUE(attendi([&] { return quanti(t.registro, "tasto") >= 40; }, 10s)) << "typing did not start";
    const std::size_t esposte = quanti(t.registro, "esposta");
    display_->persona("muovi", 900, 800, *vista->finestraTitolata("bersaglio"));
    const auto visti = quanti(finoAlSegno(t, esposte), "tasto");
    const auto r = helper->risposta();
    assestati();
    EXPECT_EQ(r.value("codice", ""), "persona_attiva") << r.dump();
    const auto dopo = quanti(t.registro, "tasto") - visti;
    EXPECT_LE(dopo, 1u) << "typing went on after the person moved the mouse";
    RecordProperty("tastiDopoLaPersona", std::to_string(dopo));
    EXPECT_EQ(puntatore(*vista), (Punto{900, 800}));

    std::this_thread::sleep_for(700ms);
    spostaIlPuntatore(*vista, 1200, 1000);
    std::this_thread::sleep_for(700ms);
    helper->invia(su({{"comando", "mouse"}, {"azione", "trascina"}, {"x", 100}, {"y", 100}, {"aX", 900}, {"aY", 900}}));
    ASSERT_TRUE(attendi([&] { return quanti(t.registro, "premuto") >= 1; }, 10s)) << "the drag did not start";
    display_->persona("muovi", 700, 600);
    const auto r2 = helper->risposta();
    EXPECT_EQ(r2.value("codice", ""), "persona_attiva") << r2.dump();
    // Where the person's move came between the helper's look and its next step, that step is
    // where the pointer was when the helper stopped.
    const auto qui = puntatore(*vista);
    const auto delTragitto = [&] {
        for (int i = 1; i <= 12; ++i)
            if (qui == Punto{std::round(140 + 320.0 * i / 12), std::round(130 + 240.0 * i / 12)}) return true;
        return false;
    };
    EXPECT_TRUE(qui == (Punto{700, 600}) || delTragitto()) << qui.x << "," << qui.y;
    RecordProperty("puntatoreDellaPersona", qui == (Punto{700, 600}) ? "si" : "no");
    EXPECT_TRUE(attendi([&] { return quanti(t.registro, "rilasciato") == 1; }, 2s));
    EXPECT_TRUE(tuttoLibero(*vista));
}

// Two helpers type into one program at the same moment: one text arrives after the other,
// never mixed, and a reply is ok only for a text that arrived whole.
TEST_F(X11Guardie, UnHelperAllaVolta) {
    const auto t = bersaglio();
    HelperX11 altro(display_->nome());
    ASSERT_TRUE(attendi([&] { return !altro.chiedi({{"comando", "finestre"}})["finestre"].empty(); }));
    helper->invia(su({{"comando", "digita"}, {"testo", std::string(300, 'a')}}));
    altro.invia(su({{"comando", "digita"}, {"testo", std::string(300, 'b')}}));
    const auto r1 = helper->risposta();
    const auto r2 = altro.risposta();
    assestati();
    const std::string testo = testoRicevuto(t.registro);
    EXPECT_TRUE(std::regex_match(testo, std::regex("a*b*|b*a*"))) << "the texts interleave: " << testo;
    const auto a = std::count(testo.begin(), testo.end(), 'a'), b = std::count(testo.begin(), testo.end(), 'b');
    if (r1.value("ok", false)) {
        EXPECT_EQ(a, 300);
    }
    if (r2.value("ok", false)) {
        EXPECT_EQ(b, 300);
    }
    EXPECT_TRUE(r1.value("ok", false) || r2.value("ok", false)) << r1.dump() << " " << r2.dump();
    for (const auto& r : {r1, r2}) {
        const auto codice = r.value("codice", "");
        EXPECT_TRUE(r.value("ok", false) || codice == "occupato" || codice == "persona_attiva") << r.dump();
    }
}

// Another program takes the focus half-way through a text, again and again: at most one
// character reaches it each time.
TEST_F(X11Guardie, FuocoRubatoOgniVolta) {
    const auto t = bersaglio();
    const auto altro = testimone("altro", 600, 100, 300, 200, {});
    const auto finestra = vista->finestraTitolata("altro");
    ASSERT_TRUE(finestra);
    std::size_t massimo = 0, totale = 0;
    constexpr int giri = 8;
    for (int giro = 0; giro < giri; ++giro) {
        const auto base = quanti(t.registro, "tasto");
        const auto suoi = quanti(altro.registro, "tasto");
        helper->invia(su({{"comando", "digita"}, {"testo", testoLungo(600)}}));
        ASSERT_TRUE(attendi([&] { return quanti(t.registro, "tasto") >= base + 30; }, 10s)) << "run " << giro;
        attivaDaFuori(*vista, *finestra);
        const auto r = helper->risposta();
        assestati();
        EXPECT_EQ(r.value("codice", ""), "fuoco_cambiato") << "run " << giro << ": " << r.dump();
        const auto arrivati = quanti(altro.registro, "tasto") - suoi;
        massimo = std::max(massimo, arrivati);
        totale += arrivati;
    }
    EXPECT_LE(massimo, 1u) << "characters reached the other program in one run";
    RecordProperty("giri", std::to_string(giri));
    RecordProperty("caratteriAllAltro", std::to_string(totale));
}

// The window manager is replaced half-way through a text: the reply fails, or the text arrived whole.
TEST(X11GestoreSostituito, LaRispostaFallisceOIlTestoEIntero) {
    DisplayVirtuale display;
    ASSERT_TRUE(display.pronto()) << display.guasto();
    const auto t = display.cliente("bersaglio", 100, 100, 400, 300, 0x3366cc);
    HelperX11 helper(display.nome());
    ASSERT_TRUE(attendi([&] { return !helper.chiedi({{"comando", "finestre"}})["finestre"].empty(); }));
    VistaX vista(display.nome());
    const std::string chiave = "linux:exec:" + std::filesystem::canonical(CONTROLLO_CLIENTE_X11).string();
    int falliti = 0;
    for (int giro = 0; giro < 3; ++giro) {
        const auto prima = righe(t.registro).size();
        const std::string testo = testoLungo(1200);
        helper.invia({{"comando", "digita"}, {"testo", testo}, {"programma", chiave}, {"consentiti", {chiave}}});
        ASSERT_TRUE(attendi([&] { return righe(t.registro).size() >= prima + 100; }, 10s)) << "run " << giro;
        display.avvia({"openbox", "--replace", "--sm-disable"});
        const auto r = helper.risposta();
        assestati();
        std::string arrivato;
        const auto tutte = righe(t.registro);
        for (std::size_t i = prima; i < tutte.size(); ++i)
            if (tutte[i].value("evento", "") == "tasto") arrivato += tutte[i].value("testo", "");
        if (r.value("ok", false)) {
            EXPECT_EQ(arrivato, testo) << "run " << giro << ": ok, but the text did not arrive whole";
        } else {
            ++falliti;
        }
        EXPECT_TRUE(attendi([&] { return !vista.finestreRadice("_NET_CLIENT_LIST").empty(); }, 10s));
    }
    RecordProperty("falliti", std::to_string(falliti));
}

}  // namespace

}  // namespace controllo::prova
