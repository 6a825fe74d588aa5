// The keyboard and the desktop as a person has them set up, driven against real programs:
// xterm, a GTK entry (zenity), the GTK and Qt editors mousepad and featherpad, and the test
// client, on Xvfb with openbox.
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
// The XCB header of XKB names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "x11_supporto.h"

namespace controllo::prova {

namespace {

using namespace std::chrono_literals;

const std::string chiaveXterm = "linux:exec:/usr/bin/xterm";
const std::string chiaveZenity = "linux:exec:/usr/bin/zenity";
const std::string chiaveMousepad = "linux:exec:/usr/bin/mousepad";
const std::string chiaveFeatherpad = "linux:exec:/usr/bin/featherpad";

// What of XKB's state outlives the keys, and whether any key is down.
struct StatoTastieraX {
    int gruppoBloccato = 0, gruppoAgganciato = 0, gruppoBase = 0;
    int bloccati = 0, agganciati = 0, base = 0;
    bool tasti = false;
    bool operator==(const StatoTastieraX&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const StatoTastieraX& s) {
        return o << "gruppo bloccato " << s.gruppoBloccato << ", agganciato " << s.gruppoAgganciato << ", base "
                 << s.gruppoBase << "; modificatori bloccati " << s.bloccati << ", agganciati " << s.agganciati
                 << ", base " << s.base << (s.tasti ? "; a key is down" : "");
    }
};

StatoTastieraX statoTastiera(xcb_connection_t* c) {
    std::free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    StatoTastieraX s;
    if (auto* r = xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr)) {
        s = {r->lockedGroup, r->latchedGroup, r->baseGroup, r->lockedMods, r->latchedMods, r->baseMods};
        std::free(r);
    }
    if (auto* k = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr)) {
        for (int i = 8; i < 256; ++i) s.tasti = s.tasti || (k->keys[i / 8] >> (i % 8) & 1);
        std::free(k);
    }
    return s;
}

class X11Tastiera : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.pronto()) << "Xvfb or openbox did not come up";
        vista = std::make_unique<VistaX>(display.nome());
    }

    void layout(const std::vector<std::string>& argomenti) {
        std::vector<std::string> comando = {"setxkbmap"};
        comando.insert(comando.end(), argomenti.begin(), argomenti.end());
        ASSERT_TRUE(display.esegui(comando)) << "setxkbmap failed";
    }

    // The helper, once the window manager lists the window titled `titolo`.
    void avviaHelper(const std::string& titolo, const std::string& chiave) {
        helper = std::make_unique<HelperX11>(display.nome());
        Valore finestre;
        const bool elencata = attendi(
            [&] {
                finestre = helper->chiedi({{"comando", "finestre"}});
                for (const auto& f : finestre["finestre"])
                    if (f.value("titolo", "") == titolo && f["programma"]["chiave"] == chiave) return true;
                return false;
            },
            10s);
        ASSERT_TRUE(elencata) << titolo << " was not listed within 10 s: " << finestre.dump();
    }

    // The helper, once the window manager lists a window of the program.
    void avviaHelperPer(const std::string& chiave) {
        helper = std::make_unique<HelperX11>(display.nome());
        Valore finestre;
        const bool elencata = attendi(
            [&] {
                finestre = helper->chiedi({{"comando", "finestre"}});
                for (const auto& f : finestre["finestre"])
                    if (f["programma"]["chiave"] == chiave) return true;
                return false;
            },
            20s);
        ASSERT_TRUE(elencata) << chiave << " was not listed within 20 s: " << finestre.dump();
    }

    // An editor with `file` open, on a session bus of its own; "tasti" control+s saves it.
    std::string editor(const std::string& programma, const std::string& file) {
        std::ofstream(file).flush();
        display.avvia(
            {"env", "NO_AT_BRIDGE=1", "LC_ALL=C.UTF-8", "dbus-launch", "--exit-with-session", programma, file});
        return programma == "mousepad" ? chiaveMousepad : chiaveFeatherpad;
    }

    Valore chiedi(Valore richiesta, const std::string& chiave) {
        richiesta["programma"] = chiave;
        richiesta["consentiti"] = {chiave};
        return helper->chiedi(std::move(richiesta));
    }

    // xterm copies what it reads to `file`, line by line.
    std::string xterm(const std::string& titolo, const std::string& file) {
        display.avvia({"env", "LC_ALL=C.UTF-8", "xterm", "-T", titolo, "-geometry", "80x10+100+100", "-e", "sh", "-c",
                       "cat > " + file});
        return chiaveXterm;
    }

    // zenity writes the entry's text to `file` when Return accepts it.
    std::string zenity(const std::string& titolo, const std::string& file) {
        display.avvia(
            {"env", "NO_AT_BRIDGE=1", "LC_ALL=C.UTF-8", "zenity", "--entry", "--title", titolo, "--text", "prova"},
            file);
        return chiaveZenity;
    }

    void premiTasto(xcb_keycode_t codice, bool giu) {
        xcb_test_fake_input(vista->c, giu ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codice, XCB_CURRENT_TIME, XCB_WINDOW_NONE,
                            0, 0, 0);
        std::free(xcb_get_input_focus_reply(vista->c, xcb_get_input_focus(vista->c), nullptr));
    }

    bool giu(xcb_keycode_t codice) {
        auto* r = xcb_query_keymap_reply(vista->c, xcb_query_keymap(vista->c), nullptr);
        const bool premuto = r && (r->keys[codice / 8] >> (codice % 8) & 1);
        std::free(r);
        return premuto;
    }

    DisplayVirtuale display{true, "1280x1024x24"};
    std::unique_ptr<VistaX> vista;
    std::unique_ptr<HelperX11> helper;
    CartellaTemporanea cartella;
};

struct CasoTesto {
    std::string nome;
    std::vector<std::string> layout;
    std::string persona;  // what the person has locked: "gruppo" (the second) or "maiuscole"
    std::string testo;
    friend void PrintTo(const CasoTesto& c, std::ostream* o) { *o << c.nome; }
};

const CasoTesto casiTesto[] = {
    {"RussoAttivo", {"-layout", "us,ru"}, "gruppo", "hello World; ciao, città!"},
    {"SvedeseAttivo", {"-layout", "us,se"}, "gruppo", "a;b:c'd\"e[f]{g}@h#$/\\|<>"},
    {"BloccoMaiuscole", {"-layout", "us"}, "maiuscole", "Perché Roma, 2024: OK"},
    {"Azerty", {"-layout", "fr"}, "", "azerty QWERTY 1234 &é\"'(-è_çà)= @#{[|`\\^]} €"},
    {"Qwertz", {"-layout", "de"}, "", "zy ZY @€ ß {[]} \\|~ äöü ÄÖÜ"},
};

class X11TestoSuTastiere : public X11Tastiera,
                           public ::testing::WithParamInterface<std::tuple<CasoTesto, std::string>> {};

// The text ends with a Windows line end, which must be one Return.
TEST_P(X11TestoSuTastiere, TextArrivesExactlyWhateverTheLayoutAndTheLocks) {
    const auto& [caso, programma] = GetParam();
    layout(caso.layout);
    if (!caso.persona.empty()) {
        ASSERT_TRUE(display.esegui({display.eseguibileCliente(), "--persona", caso.persona, "--x", "1"}));
    }
    const std::string file = cartella / "ricevuto";
    const std::string chiave = programma == "xterm" ? xterm("bersaglio", file) : zenity("bersaglio", file);
    avviaHelper("bersaglio", chiave);
    const auto mappa = vista->mappa();
    const auto risposta = chiedi({{"comando", "digita"}, {"testo", caso.testo + "\r\n"}}, chiave);
    ASSERT_TRUE(risposta["ok"]) << risposta.dump();
    EXPECT_TRUE(attendi([&] { return contenuto(file) == caso.testo + "\n"; }, 5s)) << contenuto(file);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(contenuto(file), caso.testo + "\n");
    helper->chiedi({{"comando", "programmi"}});
    EXPECT_EQ(vista->mappa(), mappa);
}

INSTANTIATE_TEST_SUITE_P(Tastiere, X11TestoSuTastiere,
                         ::testing::Combine(::testing::ValuesIn(casiTesto), ::testing::Values("xterm", "zenity")),
                         [](const auto& caso) { return std::get<0>(caso.param).nome + "_" + std::get<1>(caso.param); });

struct CasoProgramma {
    std::string programma;  // "xterm", "mousepad" or "featherpad"
    std::string layout;
    friend void PrintTo(const CasoProgramma& c, std::ostream* o) { *o << c.programma << " " << c.layout; }
};

class X11MaiuscoleNeiProgrammi : public X11Tastiera, public ::testing::WithParamInterface<CasoProgramma> {};

// Under Caps Lock, ß and µ (whose capitals each toolkit makes its own way, or not at all), ẞ, and
// a text whose first letter comes before the first character bound to a spare key (Qt's case),
// read back from what each program saved; the lock stays as the person set it.
TEST_P(X11MaiuscoleNeiProgrammi, CharactersCapsLockWouldChangeArriveExactly) {
    const auto& caso = GetParam();
    layout({"-layout", caso.layout});
    ASSERT_TRUE(display.esegui({display.eseguibileCliente(), "--persona", "maiuscole", "--x", "1"}));
    const auto prima = statoTastiera(vista->c);
    ASSERT_EQ(prima.bloccati & XCB_MOD_MASK_LOCK, XCB_MOD_MASK_LOCK);
    const std::string testo = "aßbµcẞd Perché Größe è";
    const std::string file = cartella / "ricevuto.txt";
    const bool terminale = caso.programma == "xterm";
    const auto chiave = terminale ? xterm("maiuscole", file) : editor(caso.programma, file);
    avviaHelperPer(chiave);
    const auto mappa = vista->mappa();
    const auto risposta = chiedi({{"comando", "digita"}, {"testo", testo + (terminale ? "\n" : "")}}, chiave);
    ASSERT_TRUE(risposta["ok"]) << risposta.dump();
    EXPECT_EQ(statoTastiera(vista->c), prima);
    // The editors write what they hold; featherpad ends the file with a line end.
    const std::string atteso = testo + (caso.programma == "mousepad" ? "" : "\n");
    if (!terminale) {
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(chiedi({{"comando", "tasti"}, {"tasti", {"control", "s"}}}, chiave)["ok"]);
    }
    EXPECT_TRUE(attendi([&] { return contenuto(file) == atteso; }, 5s)) << contenuto(file);
    helper->chiedi({{"comando", "programmi"}});
    EXPECT_EQ(vista->mappa(), mappa);
    EXPECT_EQ(statoTastiera(vista->c), prima);
}

INSTANTIATE_TEST_SUITE_P(Programmi, X11MaiuscoleNeiProgrammi,
                         ::testing::Values(CasoProgramma{"xterm", "us"}, CasoProgramma{"mousepad", "us"},
                                           CasoProgramma{"featherpad", "us"}, CasoProgramma{"xterm", "de"},
                                           CasoProgramma{"mousepad", "de"}, CasoProgramma{"featherpad", "de"}),
                         [](const auto& caso) { return caso.param.programma + "_" + caso.param.layout; });

class X11GruppoNeiProgrammi : public X11Tastiera, public ::testing::WithParamInterface<std::string> {};

// With Russian locked in `us,ru`, shortcuts and texts from the first session on: every command
// leaves the groups, locks and latches as they were and no key down, and the shortcuts work
// (select all, save) though no key gives their Latin letter.
TEST_P(X11GruppoNeiProgrammi, ShortcutsAndTextsLeaveTheGroupAsThePersonLockedIt) {
    layout({"-layout", "us,ru"});
    ASSERT_TRUE(display.esegui({display.eseguibileCliente(), "--persona", "gruppo", "--x", "1"}));
    const auto prima = statoTastiera(vista->c);
    ASSERT_EQ(prima.gruppoBloccato, 1);
    const std::string file = cartella / "ricevuto.txt";
    const auto chiave = editor(GetParam(), file);
    avviaHelperPer(chiave);
    std::this_thread::sleep_for(300ms);
    const Valore passi[] = {Valore{{"tasti", {"control", "a"}}},
                            Valore{{"tasti", {"control", "s"}}},
                            Valore{{"testo", "ab"}},
                            Valore{{"tasti", {"control", "a"}}},
                            Valore{{"testo", "жy"}},
                            Valore{{"tasti", {"control", "s"}}}};
    for (const auto& passo : passi) {
        SCOPED_TRACE(passo.dump());
        Valore richiesta = passo;
        richiesta["comando"] = passo.contains("testo") ? "digita" : "tasti";
        const auto risposta = chiedi(richiesta, chiave);
        ASSERT_TRUE(risposta["ok"]) << risposta.dump();
        EXPECT_EQ(statoTastiera(vista->c), prima);
        std::this_thread::sleep_for(200ms);
    }
    const std::string atteso = std::string("жy") + (GetParam() == "featherpad" ? "\n" : "");
    EXPECT_TRUE(attendi([&] { return contenuto(file) == atteso; }, 5s)) << contenuto(file);
}

INSTANTIATE_TEST_SUITE_P(Programmi, X11GruppoNeiProgrammi, ::testing::Values("mousepad", "featherpad"));

struct CasoAltrui {
    std::string nome;
    std::vector<std::string> layout;
    std::vector<std::string> comando;  // what another client does mid-text
    std::string testo;                 // repeated
    friend void PrintTo(const CasoAltrui& c, std::ostream* o) { *o << c.nome; }
};

class X11CambiAltrui : public X11Tastiera, public ::testing::WithParamInterface<CasoAltrui> {};

// Another client changes the locks, the group or the map without a key event while a text is
// typed: the helper notices it before its next key, and the text arrives exactly. What the other
// client set stays after the text.
TEST_P(X11CambiAltrui, ATextGoesOnExactlyAcrossAnotherClientsChange) {
    const auto& caso = GetParam();
    layout(caso.layout);
    const auto c = display.cliente("A", 100, 100, 500, 400, 0x888888);
    const std::string chiave = "linux:exec:" + std::filesystem::canonical(display.eseguibileCliente()).string();
    avviaHelper("A", chiave);
    std::string testo;
    for (int i = 0; i < 40; ++i) testo += caso.testo;
    auto comando = caso.comando;
    if (comando.front() == "cliente") comando.front() = display.eseguibileCliente();
    auto risposta = std::async(std::launch::async, [&] {
        return chiedi({{"comando", "digita"}, {"testo", testo}}, chiave);
    });
    ASSERT_TRUE(attendi([&] { return testoRicevuto(c.registro).size() >= 60; }, 20s)) << "typing did not start";
    ASSERT_TRUE(display.esegui(comando));
    const std::size_t alCambio = testoRicevuto(c.registro).size();
    const auto r = risposta.get();
    ASSERT_TRUE(r["ok"]) << r.dump();
    EXPECT_LT(alCambio, testo.size()) << "the change came after the text";
    EXPECT_TRUE(attendi([&] { return testoRicevuto(c.registro).size() >= testo.size(); }));
    EXPECT_EQ(testoRicevuto(c.registro), testo);
    const auto dopo = statoTastiera(vista->c);
    EXPECT_FALSE(dopo.tasti);
    if (caso.nome == "maiuscole") {
        EXPECT_EQ(dopo.bloccati & XCB_MOD_MASK_LOCK, XCB_MOD_MASK_LOCK);
    }
    if (caso.nome == "gruppo") {
        EXPECT_EQ(dopo.gruppoBloccato, 1);
    }
    if (caso.nome == "mappa") {
        helper->chiedi({{"comando", "programmi"}});
        EXPECT_EQ(vista->mappa()[(26 - 8) * (vista->mappa().size() / 248)], 0xff0du) << "the other client's key";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cambi, X11CambiAltrui,
    ::testing::Values(
        CasoAltrui{"maiuscole", {"-layout", "us"}, {"cliente", "--persona", "maiuscole", "--x", "1"}, "ab Cd 12, "},
        CasoAltrui{"gruppo", {"-layout", "us,ru"}, {"cliente", "--persona", "gruppo", "--x", "1"}, "ab ba, "},
        CasoAltrui{"mappa", {"-layout", "us"}, {"xmodmap", "-e", "keycode 26 = Return"}, "secret here "}),
    [](const auto& caso) { return caso.param.nome; });

// Another client changes the key map again and again while a text is typed (a layout switcher,
// xmodmap in a loop): every change reaches the helper while it may hold the server for a key.
// The text arrives exactly, and the server keeps answering everyone: a bystander's round trip is
// never kept waiting for seconds, as it was while the helper held the server and waited on itself.
TEST_F(X11Tastiera, AMapChangedOverAndOverNeitherFreezesTheServerNorBreaksAText) {
    const auto c = display.cliente("A", 100, 100, 500, 400, 0x888888);
    const std::string chiave = "linux:exec:" + std::filesystem::canonical(display.eseguibileCliente()).string();
    avviaHelper("A", chiave);
    std::string testo;
    for (int i = 0; i < 60; ++i) testo += "ab cd, ";
    std::atomic<bool> basta = false;
    std::thread altro([&] {
        for (int i = 0; !basta; ++i)
            display.esegui({"xmodmap", "-e", i % 2 ? "keycode 200 = F20" : "keycode 200 = F21"});
    });
    std::chrono::steady_clock::duration attesaMassima{};
    std::thread passante([&] {
        VistaX v(display.nome());
        while (!basta) {
            const auto prima = std::chrono::steady_clock::now();
            std::free(xcb_get_input_focus_reply(v.c, xcb_get_input_focus(v.c), nullptr));
            attesaMassima = std::max(attesaMassima, std::chrono::steady_clock::now() - prima);
        }
    });
    const auto r = chiedi({{"comando", "digita"}, {"testo", testo}}, chiave);
    basta = true;
    altro.join();
    passante.join();
    ASSERT_TRUE(r["ok"]) << r.dump();
    EXPECT_LT(attesaMassima, 1500ms) << "the server was held for "
                                     << std::chrono::duration_cast<std::chrono::milliseconds>(attesaMassima).count()
                                     << " ms";
    EXPECT_TRUE(attendi([&] { return testoRicevuto(c.registro).size() >= testo.size(); }));
    EXPECT_EQ(testoRicevuto(c.registro), testo);
}

TEST_F(X11Tastiera, TwoHundredDistinctCjkCharactersArriveExactly) {
    std::string testo;
    for (char32_t p = 0x4e00; p < 0x4e00 + 200; ++p) {
        testo += char(0xe0 | (p >> 12));
        testo += char(0x80 | ((p >> 6) & 0x3f));
        testo += char(0x80 | (p & 0x3f));
    }
    const std::string file = cartella / "ricevuto";
    const auto chiave = xterm("cjk", file);
    avviaHelper("cjk", chiave);
    const auto mappa = vista->mappa();
    const auto risposta = chiedi({{"comando", "digita"}, {"testo", testo + "\n"}}, chiave);
    ASSERT_TRUE(risposta["ok"]) << risposta.dump();
    EXPECT_TRUE(attendi([&] { return contenuto(file) == testo + "\n"; }, 5s)) << contenuto(file);
    // The map may come back after the reply, but before the next request acts.
    helper->chiedi({{"comando", "programmi"}});
    const auto dopo = vista->mappa();
    for (std::size_t i = 0; i < mappa.size() && i < dopo.size(); ++i)
        if (mappa[i] != dopo[i]) ADD_FAILURE() << i << ": " << mappa[i] << " -> " << dopo[i];
    EXPECT_EQ(dopo.size(), mappa.size());
}

// The person resting on Shift is at the keyboard: nothing is typed, clicked or released.
TEST_F(X11Tastiera, AKeyThePersonHoldsBlocksInputAndStaysHeld) {
    const auto c = display.cliente("A", 100, 100, 500, 400, 0x888888);
    avviaHelper("A", "linux:exec:" + std::filesystem::canonical(display.eseguibileCliente()).string());
    const std::string chiave = "linux:exec:" + std::filesystem::canonical(display.eseguibileCliente()).string();
    constexpr xcb_keycode_t maiuscoleSinistra = 50;
    premiTasto(maiuscoleSinistra, true);
    std::this_thread::sleep_for(700ms);
    const Valore richieste[] = {{{"comando", "digita"}, {"testo", "abc 123|"}},
                                {{"comando", "tasti"}, {"tasti", {"control", "a"}}},
                                {{"comando", "mouse"}, {"azione", "clic"}, {"x", 500}, {"y", 500}}};
    for (const auto& r : richieste) {
        const auto risposta = chiedi(r, chiave);
        EXPECT_EQ(risposta.value("codice", ""), "persona_attiva") << r.dump() << " " << risposta.dump();
        EXPECT_TRUE(giu(maiuscoleSinistra));
    }
    premiTasto(maiuscoleSinistra, false);
    std::this_thread::sleep_for(700ms);
    ASSERT_TRUE(chiedi(richieste[0], chiave)["ok"]);
    std::string ricevuto;
    attendi([&] {
        ricevuto.clear();
        for (const auto& r : righe(c.registro))
            if (r.value("evento", "") == "tasto") ricevuto += r.value("testo", "");
        return ricevuto == "abc 123|";
    });
    EXPECT_EQ(ricevuto, "abc 123|");
}

// A shortcut names the character: Control+A selects all on AZERTY too, Control+Shift+Z is
// redo on QWERTZ.
TEST_F(X11Tastiera, ShortcutsPressTheKeyThatGivesTheirCharacter) {
    const auto c = display.cliente("A", 100, 100, 500, 400, 0x888888);
    const std::string chiave = "linux:exec:" + std::filesystem::canonical(display.eseguibileCliente()).string();
    avviaHelper("A", chiave);
    struct Caso {
        std::string layout;
        std::vector<std::string> tasti;
        xcb_keysym_t simbolo;
        int stato;
    };
    const Caso casi[] = {{"fr", {"control", "a"}, 'a', 4},
                         {"fr", {"control", "shift", "w"}, 'W', 5},
                         {"de", {"control", "shift", "z"}, 'Z', 5},
                         {"de", {"control", "y"}, 'y', 4},
                         {"us", {"control", "q"}, 'q', 4}};
    std::size_t visti = 0;
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.layout + " " + Valore(caso.tasti).dump());
        layout({"-layout", caso.layout});
        std::this_thread::sleep_for(450ms);
        ASSERT_TRUE(chiedi({{"comando", "tasti"}, {"tasti", caso.tasti}}, chiave)["ok"]);
        std::vector<Valore> principali;
        attendi([&] {
            principali.clear();
            for (const auto& r : righe(c.registro))
                if (r.value("evento", "") == "tasto" && r.value("testo", "") != "") principali.push_back(r);
            return principali.size() > visti;
        });
        ASSERT_EQ(principali.size(), visti + 1);
        EXPECT_EQ(principali.back()["simbolo"], caso.simbolo);
        EXPECT_EQ(principali.back()["stato"].get<int>() & 0xff, caso.stato);
        visti = principali.size();
    }
}

TEST_F(X11Tastiera, ContextMenuOpensAtTheClickPoint) {
    const std::string file = cartella / "ricevuto";
    const auto chiave = zenity("menu", file);
    avviaHelper("menu", chiave);
    xcb_warp_pointer(vista->c, XCB_WINDOW_NONE, vista->radice, 0, 0, 0, 0, 7, 9);
    const auto finestra = vista->finestraTitolata("menu");
    ASSERT_TRUE(finestra);
    const auto area = vista->area(*finestra);
    std::this_thread::sleep_for(450ms);
    const auto risposta = chiedi({{"comando", "mouse"}, {"azione", "destro"}, {"x", 300}, {"y", 440}}, chiave);
    ASSERT_TRUE(risposta["ok"]) << risposta.dump();
    const Punto clic{area.x + area.larghezza * 0.3, area.y + area.altezza * 0.44};
    std::optional<Rettangolo> menu;
    attendi([&] {
        auto* albero = xcb_query_tree_reply(vista->c, xcb_query_tree(vista->c, vista->radice), nullptr);
        for (int i = 0; albero && i < xcb_query_tree_children_length(albero); ++i) {
            const auto f = xcb_query_tree_children(albero)[i];
            auto* a = xcb_get_window_attributes_reply(vista->c, xcb_get_window_attributes(vista->c, f), nullptr);
            const auto r = vista->area(f);
            if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE && r.larghezza > 20) menu = r;
            std::free(a);
        }
        std::free(albero);
        return menu.has_value();
    });
    ASSERT_TRUE(menu) << "no menu was mapped";
    EXPECT_NEAR(menu->x, clic.x, 4);
    EXPECT_NEAR(menu->y, clic.y, 4);
}

TEST_F(X11Tastiera, OpeningARunningProgramBringsItForward) {
    const auto a = display.cliente("A", 100, 100, 300, 200, 0x3366cc);
    display.avvia({"xlogo", "-geometry", "200x200+600+100"});
    const std::string eseguibile = std::filesystem::canonical(display.eseguibileCliente()).string();
    const std::string chiave = "linux:exec:" + eseguibile;
    avviaHelper("xlogo", "linux:exec:/usr/bin/xlogo");
    const auto finestra = *vista->finestraTitolata("A");
    ASSERT_TRUE(attendi([&] { return vista->attiva() != finestra && vista->attiva() != 0; }));
    for (const Valore& richiesta : {Valore{{"comando", "apri"}, {"avvio", eseguibile}}, Valore{{"comando", "apri"}}}) {
        SCOPED_TRACE(richiesta.dump());
        const auto risposta = chiedi(richiesta, chiave);
        ASSERT_TRUE(risposta["ok"]) << risposta.dump();
        EXPECT_TRUE(attendi([&] { return vista->attiva() == finestra; }));
        const auto programmi = helper->chiedi({{"comando", "programmi"}})["programmi"];
        EXPECT_FALSE(vista->finestraTitolata("cliente")) << "a second instance was started";
        std::size_t istanze = 0;
        const auto finestre = helper->chiedi({{"comando", "finestre"}});
        for (const auto& f : finestre["finestre"]) istanze += f["programma"]["chiave"] == chiave;
        EXPECT_EQ(istanze, 1u) << finestre.dump();
        xcb_set_input_focus(vista->c, XCB_INPUT_FOCUS_POINTER_ROOT, vista->radice, XCB_CURRENT_TIME);
    }
    static_cast<void>(a);
}

// From identification to the running program's window, under an Italian locale.
TEST_F(X11Tastiera, ADesktopEntryIsTheProgramItRuns) {
    const std::string voce = cartella.file("terminale.desktop",
                                           "[Desktop Entry]\nType=Application\nName=Test terminal\n"
                                           "Name[it]=Terminale di prova\nName[de]=Testterminal\n"
                                           "Exec=xterm -T voceprova %U\n");
    const VariabiliTemporanee italiano(
        {{"LANG", "it_IT.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}});
    helper = std::make_unique<HelperX11>(display.nome());
    const auto scheda = helper->chiedi({{"comando", "identifica"}, {"avvio", voce}});
    ASSERT_TRUE(scheda["ok"]) << scheda.dump();
    EXPECT_EQ(scheda["programma"], (Valore{{"chiave", chiaveXterm}, {"nome", "Terminale di prova"}, {"avvio", voce}}));
    const auto aperto = chiedi({{"comando", "apri"}, {"avvio", voce}}, chiaveXterm);
    ASSERT_TRUE(aperto["ok"]) << aperto.dump();
    Valore posizione;
    EXPECT_TRUE(attendi(
        [&] {
            posizione = chiedi({{"comando", "posizione"}}, chiaveXterm);
            return posizione.value("ok", false) && posizione["finestra"].value("titolo", "") == "voceprova";
        },
        10s))
        << posizione.dump();
}

}  // namespace

}  // namespace controllo::prova
