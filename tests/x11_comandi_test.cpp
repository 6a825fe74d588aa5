#include <gtest/gtest.h>

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cattura_supporto.h"
#include "x11_supporto.h"

namespace controllo::prova {

namespace {

Valore perTitolo(const Valore& finestre, const std::string& titolo) {
    for (const auto& f : finestre)
        if (f.value("titolo", "") == titolo) return f;
    return nullptr;
}

// The listed window the input focus is in, found up its ancestors: the helper's frontmost program
// owns the focus, which the window manager's _NET_ACTIVE_WINDOW catches up with only after it.
xcb_window_t fuocoElencato(VistaX& v, const Valore& finestre) {
    const Risposta<xcb_get_input_focus_reply_t> fuoco(
        xcb_get_input_focus_reply(v.c, xcb_get_input_focus(v.c), nullptr));
    xcb_window_t w = fuoco ? fuoco->focus : xcb_window_t{XCB_WINDOW_NONE};
    for (int livello = 0; livello < 16 && w != XCB_WINDOW_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT && w != v.radice;
         ++livello) {
        for (const auto& f : finestre)
            if (f.value("id", "") == std::to_string(w)) return w;
        const Risposta<xcb_query_tree_reply_t> albero(xcb_query_tree_reply(v.c, xcb_query_tree(v.c, w), nullptr));
        if (!albero) break;
        w = albero->parent;
    }
    return XCB_WINDOW_NONE;
}

const std::string chiaveCliente() { return "linux:exec:" + std::filesystem::canonical(CONTROLLO_CLIENTE_X11).string(); }

// The built helper on a virtual display with a window manager and real X clients.
class X11Comandi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.pronto()) << display.guasto();
        vista = std::make_unique<VistaX>(display.nome());
    }

    void TearDown() override { mirrorAgreed(); }

    void mirrorAgreed() {
        if (!helper) return;
        for (const auto& d : helper->difformita()) ADD_FAILURE() << d;
    }

    // The window manager lists a window a moment after it maps it.
    void avviaHelper(std::vector<std::string> argomenti = {}, const std::vector<std::string>& titoli = {}) {
        mirrorAgreed();
        argomenti.insert(argomenti.begin(), "--verifica-specchio");
        helper = std::make_unique<HelperX11>(display.nome(), std::move(argomenti));
        attendi([&] {
            const auto finestre = helper->chiedi({{"comando", "finestre"}})["finestre"];
            for (const auto& t : titoli)
                if (!perTitolo(finestre, t).is_object()) return false;
            return true;
        });
    }

    Valore chiedi(Valore richiesta, const std::string& chiave = chiaveCliente()) {
        if (!chiave.empty()) {
            richiesta["programma"] = chiave;
            richiesta["consentiti"] = {chiave};
        }
        return helper->chiedi(std::move(richiesta));
    }

    Punto puntatore() {
        const Risposta<xcb_query_pointer_reply_t> r(
            xcb_query_pointer_reply(vista->c, xcb_query_pointer(vista->c, vista->radice), nullptr));
        return r ? Punto{double(r->root_x), double(r->root_y)} : Punto{};
    }

    std::vector<Valore> eventi(const DisplayVirtuale::Cliente& c, const std::string& tipo, std::size_t almeno) {
        std::vector<Valore> trovati;
        attendi([&] {
            trovati.clear();
            for (auto& r : righe(c.registro))
                if (r.value("evento", "") == tipo) trovati.push_back(r);
            return trovati.size() >= almeno;
        });
        return trovati;
    }

    DisplayVirtuale display{true, "1920x1200x24"};
    std::unique_ptr<VistaX> vista;
    std::unique_ptr<HelperX11> helper;
};

TEST_F(X11Comandi, ListingsAgreeWithTheServer) {
    const auto a = display.cliente("A", 40, 40, 300, 200, 0x3366cc);
    const auto xterm = display.avvia({"xterm", "-T", "terminale", "-geometry", "60x10+700+500"});
    const auto xlogo = display.avvia({"xlogo", "-geometry", "200x200+1100+100"});
    const auto b = display.cliente("B", 420, 80, 320, 240, 0x33cc66, true);
    avviaHelper({}, {"A", "B", "B dialogo", "terminale", "xlogo"});
    const Valore finestre = helper->chiedi({{"comando", "finestre"}})["finestre"];
    const std::vector<std::tuple<std::string, pid_t, std::string>> attese = {
        {"A", a.pid, chiaveCliente()},
        {"B", b.pid, chiaveCliente()},
        {"terminale", xterm, "linux:exec:/usr/bin/xterm"},
        {"xlogo", xlogo, "linux:exec:/usr/bin/xlogo"}};
    for (const auto& [titolo, pid, chiave] : attese) {
        SCOPED_TRACE(titolo);
        const auto f = perTitolo(finestre, titolo);
        ASSERT_TRUE(f.is_object()) << finestre.dump();
        const auto id = *vista->finestraTitolata(titolo);
        const auto area = vista->area(id);
        EXPECT_EQ(f["id"], std::to_string(id));
        EXPECT_EQ(f["processo"], pid);
        EXPECT_EQ((Rettangolo{f["x"], f["y"], f["larghezza"], f["altezza"]}), area);
        EXPECT_EQ(f["programma"]["chiave"], chiave);
        EXPECT_EQ(f["ruolo"], "finestra");
        auto posizione = chiedi({{"comando", "posizione"}, {"finestra", std::to_string(id)}}, chiave);
        EXPECT_EQ(posizione["finestra"]["id"], std::to_string(id)) << posizione.dump();
    }
    // The window manager may still move the focus among the new windows: the answer counts
    // when the focus was in the same listed window before and after it.
    Valore programmi;
    xcb_window_t attiva = 0;
    attendi([&] {
        const auto prima = fuocoElencato(*vista, finestre);
        programmi = helper->chiedi({{"comando", "programmi"}})["programmi"];
        return (attiva = fuocoElencato(*vista, finestre)) == prima;
    });
    std::map<std::string, bool> attivi;
    for (const auto& p : programmi) attivi[p["chiave"]] = p["attivo"];
    EXPECT_EQ(attivi.size(), 3u) << programmi.dump();
    std::string chiaveAttiva;
    for (const auto& f : finestre)
        if (f["id"] == std::to_string(attiva)) chiaveAttiva = f["programma"]["chiave"];
    // A and B are two processes of one program, which make one entry: its "attivo" is the first
    // one's, false while the focus is in the other. Every other answer is exact.
    for (const auto& [chiave, attivo] : attivi) {
        if (chiave != chiaveCliente() || chiaveAttiva != chiaveCliente()) {
            EXPECT_EQ(attivo, chiave == chiaveAttiva) << chiave;
        }
    }
    helper->chiudi();

    avviaHelper({"--genitore", std::to_string(a.pid)});
    const Valore senzaGenitore = helper->chiedi({{"comando", "finestre"}})["finestre"];
    EXPECT_TRUE(perTitolo(senzaGenitore, "A").is_null());
    EXPECT_TRUE(perTitolo(senzaGenitore, "B").is_object());
}

TEST_F(X11Comandi, CaptureShowsOnlyTheTargetsOwnContentWithTheMarker) {
    display.cliente("A", 100, 100, 400, 300, 0xcc0000);
    display.avvia({"xlogo", "-geometry", "300x300+320+80"});
    avviaHelper({}, {"A", "xlogo"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto foto = chiedi({{"comando", "cattura"}});
    ASSERT_TRUE(foto["ok"]) << foto.dump().substr(0, 300);
    EXPECT_EQ(foto["larghezza"], 400);
    EXPECT_EQ(foto["altezza"], 300);
    const auto immagine = decodifica(daBase64(foto["immagine"]));
    ASSERT_TRUE(immagine);
    for (int x = 5; x < 400; x += 30)
        for (int y = 5; y < 300; y += 30) ASSERT_TRUE(vicino(immagine->pixel(x, y), {204, 0, 0}, 30)) << x << "," << y;

    const auto segnata =
        decodifica(daBase64(chiedi({{"comando", "cattura"}, {"segnoX", 750}, {"segnoY", 500}})["immagine"]));
    ASSERT_TRUE(segnata);
    int diversi = 0;
    for (int x = 250; x < 350; ++x) diversi += !vicino(segnata->pixel(x, 150), {204, 0, 0}, 30);
    EXPECT_GT(diversi, 0);
    EXPECT_TRUE(vicino(segnata->pixel(50, 150), {204, 0, 0}, 30));
}

TEST_F(X11Comandi, CaptureOfALargeWindowFitsTheSizeLimit) {
    display.cliente("Grande", 0, 0, 1800, 1100, 0x00cc00);
    avviaHelper({}, {"Grande"});
    auto foto = chiedi({{"comando", "cattura"}});
    EXPECT_EQ(foto["larghezza"], 1440) << foto.dump().substr(0, 300);
    EXPECT_EQ(foto["altezza"], 880);
}

TEST_F(X11Comandi, MouseActionsArriveWhereAskedAndThePointerComesBack) {
    const auto c = display.cliente("A", 100, 100, 500, 400, 0x888888);
    avviaHelper({}, {"A"});
    struct Caso {
        Valore richiesta;
        std::vector<std::array<int, 3>> premuti;  // button, x, y
        std::vector<std::array<int, 3>> rilasciati;
    };
    const std::vector<Caso> casi = {
        {{{"azione", "clic"}, {"x", 500}, {"y", 500}}, {{1, 250, 200}}, {{1, 250, 200}}},
        {{{"azione", "destro"}, {"x", 100}, {"y", 900}}, {{3, 50, 360}}, {{3, 50, 360}}},
        {{{"azione", "doppio"}, {"x", 200}, {"y", 200}}, {{1, 100, 80}, {1, 100, 80}}, {{1, 100, 80}, {1, 100, 80}}},
        {{{"azione", "trascina"}, {"x", 100}, {"y", 100}, {"aX", 900}, {"aY", 800}}, {{1, 50, 40}}, {{1, 450, 320}}},
        {{{"azione", "scorri"}, {"x", 500}, {"y", 500}, {"deltaY", -120}},
         {{5, 250, 200}, {5, 250, 200}, {5, 250, 200}},
         {{5, 250, 200}, {5, 250, 200}, {5, 250, 200}}},
    };
    std::size_t premuti = 0, rilasciati = 0;
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.richiesta.dump());
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
        spostaIlPuntatore(*vista, 7, 9);
        auto richiesta = caso.richiesta;
        richiesta["comando"] = "mouse";
        auto risposta = chiedi(richiesta);
        ASSERT_TRUE(risposta["ok"]) << risposta.dump();
        const auto giu = eventi(c, "premuto", premuti + caso.premuti.size());
        const auto su = eventi(c, "rilasciato", rilasciati + caso.rilasciati.size());
        ASSERT_EQ(giu.size(), premuti + caso.premuti.size());
        for (std::size_t i = 0; i < caso.premuti.size(); ++i) {
            const auto& e = giu[premuti + i];
            EXPECT_EQ((std::array<int, 3>{e["pulsante"], e["x"], e["y"]}), caso.premuti[i]);
        }
        for (std::size_t i = 0; i < caso.rilasciati.size(); ++i) {
            const auto& e = su[rilasciati + i];
            EXPECT_EQ((std::array<int, 3>{e["pulsante"], e["x"], e["y"]}), caso.rilasciati[i]);
        }
        premuti += caso.premuti.size();
        rilasciati += caso.rilasciati.size();
        EXPECT_EQ(puntatore(), (Punto{7, 9}));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    ASSERT_TRUE(chiedi({{"comando", "mouse"}, {"azione", "muovi"}, {"x", 600}, {"y", 0}})["ok"]);
    const auto area = vista->area(*vista->finestraTitolata("A"));
    EXPECT_EQ(puntatore(), (Punto{area.x + 300, area.y}));
}

class X11Digita : public X11Comandi, public ::testing::WithParamInterface<const char*> {};

TEST_P(X11Digita, TextAndCombinationsArriveExactly) {
    ASSERT_EQ(std::system(("setxkbmap -display " + display.nome() + " " + GetParam()).c_str()), 0);
    const auto c = display.cliente("A", 100, 100, 500, 400, 0x888888);
    avviaHelper({}, {"A"});
    const std::string testo = "Ciao, mondo! zy@ àèéÄß € 中文 😀 e\xcc\x81";
    auto risposta = chiedi({{"comando", "digita"}, {"testo", testo}});
    ASSERT_TRUE(risposta["ok"]) << risposta.dump();
    std::string ricevuto;
    attendi([&] {
        ricevuto.clear();
        for (const auto& r : righe(c.registro))
            if (r.value("evento", "") == "tasto" && r["simbolo"] != 0xffe1) ricevuto += r.value("testo", "");
        return ricevuto.size() >= testo.size();
    });
    EXPECT_EQ(ricevuto, testo);

    auto tasti = chiedi({{"comando", "tasti"}, {"tasti", {"control", "shift", "a"}}});
    ASSERT_TRUE(tasti["ok"]) << tasti.dump();
    ASSERT_TRUE(attendi([&] {
        for (const auto& r : righe(c.registro))
            if (r.value("evento", "") == "tasto" && r["simbolo"] == 'A' && (r["stato"].get<int>() & 5) == 5)
                return true;
        return false;
    }));
}

INSTANTIATE_TEST_SUITE_P(Layouts, X11Digita, ::testing::Values("us", "de"));

TEST_F(X11Comandi, TheGuardWaitsForThePersonToStop) {
    display.cliente("A", 100, 100, 500, 400, 0x888888);
    avviaHelper({}, {"A"});
    const Valore clic = {{"comando", "mouse"}, {"azione", "clic"}, {"x", 500}, {"y", 500}};
    const Valore lettera = {{"comando", "digita"}, {"testo", "x"}};
    ASSERT_TRUE(helper->chiedi({{"comando", "programmi"}})["ok"]);
    display.persona("muovi", 800, 800);
    auto rifiutato = chiedi(clic);
    EXPECT_EQ(rifiutato.value("codice", ""), "persona_attiva") << rifiutato.dump();
    EXPECT_TRUE(chiedi(lettera)["ok"]);
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
    EXPECT_TRUE(chiedi(clic)["ok"]);

    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    display.persona("tasto");
    EXPECT_EQ(chiedi(lettera).value("codice", ""), "persona_attiva");
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
    EXPECT_TRUE(chiedi(lettera)["ok"]);
}

// Mapped, focused and in the window manager's client list: openbox does the three in no
// fixed order.
bool gestitaEAttiva(VistaX& vista, xcb_window_t finestra) {
    if (vista.attiva() != finestra) return false;
    const Risposta<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(vista.c, xcb_get_window_attributes(vista.c, finestra), nullptr));
    const bool mappata = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    const auto clienti = vista.finestreRadice("_NET_CLIENT_LIST");
    const bool elencata = std::count(clienti.begin(), clienti.end(), finestra) > 0;
    return mappata && elencata;
}

bool finito(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string campo, stato;
    stat >> campo >> campo >> stato;
    return !stat || stato == "Z";
}

// A terminal reads what is typed and ends; the next one is mapped and focused by the window
// manager, often with the window number of the one before, and must be listed at once.
TEST_F(X11Comandi, EachNewTerminalIsListedAsSoonAsTheWindowManagerListsIt) {
    avviaHelper();
    const std::string chiave = "linux:exec:/usr/bin/xterm";
    for (int ciclo = 0; ciclo < 24; ++ciclo) {
        SCOPED_TRACE(ciclo);
        const std::string titolo = "riga" + std::to_string(ciclo);
        const pid_t terminale =
            display.avvia({"xterm", "-T", titolo, "-geometry", "60x10+100+100", "-e", "sh", "-c", "read riga"});
        std::optional<xcb_window_t> id;
        ASSERT_TRUE(attendi([&] { return (id = vista->finestraTitolata(titolo)) && gestitaEAttiva(*vista, *id); }))
            << "the window manager did not list, show and focus " << titolo << " within 5 s";
        const auto finestre = helper->chiedi({{"comando", "finestre"}});
        const auto f = perTitolo(finestre["finestre"], titolo);
        ASSERT_TRUE(f.is_object()) << finestre.dump();
        EXPECT_EQ(f["id"], std::to_string(*id));
        const auto digitato = chiedi({{"comando", "digita"}, {"testo", "fine\n"}}, chiave);
        ASSERT_TRUE(digitato["ok"]) << digitato.dump();
        ASSERT_TRUE(attendi([&] { return finito(terminale); })) << titolo << " did not end within 5 s";
        display.termina(terminale);
    }
}

TEST_F(X11Comandi, OpenLaunchesAProgramWhoseOutputStaysAway) {
    CartellaTemporanea cartella;
    const std::string script = cartella.file(
        "avvia.sh", "#!/bin/sh\necho '{\"fuori\":1}'\necho errore >&2\ntouch " + cartella / "fatto" + "\n");
    ::chmod(script.c_str(), 0755);
    avviaHelper();
    const std::string chiave = "linux:exec:" + script;
    auto aperto = chiedi({{"comando", "apri"}, {"avvio", script}}, chiave);
    EXPECT_TRUE(aperto["ok"]) << aperto.dump();
    EXPECT_TRUE(attendi([&] { return std::filesystem::exists(cartella / "fatto"); }));
    auto mancante = chiedi({{"comando", "apri"}, {"avvio", cartella / "manca"}}, "linux:exec:" + cartella / "manca");
    EXPECT_EQ(mancante.value("errore", ""), "Il file non esiste.") << mancante.dump();
    EXPECT_EQ(helper->chiudi(), "");
}

}  // namespace

}  // namespace controllo::prova
