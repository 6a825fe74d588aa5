#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/x11/proprietari.h"
#include "platform/x11/tasti.h"
#include "platform/x11/x11.h"
#include "x11_supporto.h"

namespace controllo::prova {

namespace {

using x11::PiattaformaX11;

class X11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.pronto()) << display.guasto();
        piattaforma = PiattaformaX11::apri(display.nome().c_str(), {.verificaSpecchio = true});
        ASSERT_TRUE(piattaforma);
        vista = std::make_unique<VistaX>(display.nome());
    }

    // The window manager lists a window a moment after it maps it: a window that is not
    // listed yet is waited for.
    Valore voce(const std::string& titolo) {
        Valore trovata;
        attendi([&] {
            const auto elenco = piattaforma->elencoFinestre().value_or(Valore::array());
            for (const auto& f : elenco)
                if (f["kCGWindowName"] == titolo) return (trovata = f), true;
            return false;
        });
        return trovata;
    }

    void inPrimoPiano(pid_t pid) {
        piattaforma->attivaApplicazione(pid);
        ASSERT_TRUE(attendi([&] { return piattaforma->frontale() == pid; }));
    }

    static Rettangolo bordi(const Valore& f) {
        const auto& b = f["kCGWindowBounds"];
        return {b["X"], b["Y"], b["Width"], b["Height"]};
    }

    DisplayVirtuale display;
    std::unique_ptr<PiattaformaX11> piattaforma;
    std::unique_ptr<VistaX> vista;
};

TEST_F(X11, ListsClientWindowsFrontToBackAsTheServerSeesThem) {
    const auto a = display.cliente("A", 40, 40, 300, 200, 0x3366cc);
    const auto b = display.cliente("B", 420, 80, 320, 240, 0x33cc66, true);
    Valore elenco;
    attendi([&] { return (elenco = *piattaforma->elencoFinestre()).size() == 3; });
    ASSERT_EQ(elenco.size(), 3u) << elenco.dump();
    const std::vector<std::pair<std::string, pid_t>> attese = {{"B dialogo", b.pid}, {"B", b.pid}, {"A", a.pid}};
    for (std::size_t i = 0; i < attese.size(); ++i) {
        const auto& [titolo, pid] = attese[i];
        SCOPED_TRACE(titolo);
        const auto id = vista->finestraTitolata(titolo);
        ASSERT_TRUE(id);
        EXPECT_EQ(elenco[i]["kCGWindowName"], titolo);
        EXPECT_EQ(elenco[i]["kCGWindowNumber"], *id);
        EXPECT_EQ(elenco[i]["kCGWindowOwnerPID"], pid);
        EXPECT_EQ(bordi(elenco[i]), vista->area(*id));
        EXPECT_EQ(elenco[i]["kCGWindowLayer"], 0);
        EXPECT_EQ(elenco[i]["kCGWindowAlpha"], 1.0);
        EXPECT_EQ(elenco[i]["kCGWindowOwnerName"], "ClienteProva");
    }
}

TEST_F(X11, ListingFollowsTitlesAndMovesMadeByOthers) {
    display.cliente("A", 40, 40, 300, 200, 0x3366cc);
    const auto id = std::to_string(*vista->finestraTitolata("A"));
    ASSERT_TRUE(voce("A").is_object());
    const std::string ambiente = "DISPLAY=" + display.nome() + " ";
    ASSERT_EQ(std::system((ambiente + "xprop -id " + id + " -f _NET_WM_NAME 8u -set _NET_WM_NAME nuovo").c_str()), 0);
    EXPECT_TRUE(attendi([&] { return voce("nuovo").is_object(); }));
    ASSERT_EQ(std::system((ambiente + "wmctrl -i -r " + id + " -e 0,500,400,350,250").c_str()), 0);
    EXPECT_TRUE(attendi([&] {
        const auto f = voce("nuovo");
        return f.is_object() && bordi(f) == vista->area(std::stoul(id)) && bordi(f).larghezza == 350;
    }));
}

TEST_F(X11, WorkspaceFollowsTheWindowsOwnersAndTheActiveWindow) {
    const auto a = display.cliente("A", 40, 40, 300, 200, 0x3366cc);
    const auto b = display.cliente("B", 420, 80, 320, 240, 0x33cc66);
    ASSERT_TRUE(voce("A").is_object() && voce("B").is_object());
    std::vector<Applicazione> apps;
    for (const auto& app : piattaforma->applicazioni())
        if (app.politica == politicaRegolare) apps.push_back(app);
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].pid, a.pid);
    EXPECT_EQ(apps[1].pid, b.pid);
    EXPECT_EQ(apps[0].eseguibile, std::filesystem::canonical(display.eseguibileCliente()).string());
    EXPECT_EQ(apps[0].nomeLocalizzato, "ClienteProva");
    EXPECT_FALSE(piattaforma->applicazione(::getpid()));

    inPrimoPiano(b.pid);
    inPrimoPiano(a.pid);
    EXPECT_EQ((*piattaforma->elencoFinestre())[0]["kCGWindowName"], "A");
    display.termina(a.pid);
    ASSERT_TRUE(attendi([&] { return !piattaforma->applicazione(a.pid); }));
}

TEST_F(X11, AccessibilityDescribesTheModalDialogAsASheetOverItsWindow) {
    const auto a = display.cliente("A", 40, 40, 300, 200, 0x3366cc);
    const auto b = display.cliente("B", 420, 80, 320, 240, 0x33cc66, true);
    inPrimoPiano(b.pid);
    auto& p = *piattaforma;
    ElementoAX dialogo;
    ASSERT_TRUE(attendi([&] {
        const auto fuoco = p.attributoAX(p.applicazioneAX(b.pid), "AXFocusedWindow");
        if (fuoco.errore != ErroreAX::nessuno) return false;
        dialogo = std::get<ElementoAX>(fuoco.valore);
        const auto titolo = p.attributoAX(dialogo, "AXTitle").valore;
        return std::holds_alternative<std::string>(titolo) && std::get<std::string>(titolo) == "B dialogo";
    }));
    EXPECT_EQ(std::get<std::string>(p.attributoAX(dialogo, "AXSubrole").valore), "AXSheet");
    EXPECT_EQ(p.pidAX(dialogo), b.pid);
    const auto posizione = std::get<ValoreGeometricoAX>(p.attributoAX(dialogo, "AXPosition").valore);
    const auto dimensione = std::get<ValoreGeometricoAX>(p.attributoAX(dialogo, "AXSize").valore);
    EXPECT_EQ((Rettangolo{posizione.a, posizione.b, dimensione.a, dimensione.b}), bordi(voce("B dialogo")));
    const auto genitore = p.attributoAX(dialogo, "AXParent");
    ASSERT_EQ(genitore.errore, ErroreAX::nessuno);
    EXPECT_EQ(std::get<std::string>(p.attributoAX(std::get<ElementoAX>(genitore.valore), "AXTitle").valore), "B");

    EXPECT_NE(p.attributoAX(p.applicazioneAX(a.pid), "AXFocusedWindow").errore, ErroreAX::nessuno);
    const auto finestre = std::get<std::vector<ElementoAX>>(p.attributoAX(p.applicazioneAX(a.pid), "AXWindows").valore);
    ASSERT_EQ(finestre.size(), 1u);
    EXPECT_EQ(std::get<std::string>(p.attributoAX(finestre[0], "AXSubrole").valore), "AXStandardWindow");
    EXPECT_NE(p.attributoAX(finestre[0], "AXParent").errore, ErroreAX::nessuno);
}

std::uint32_t pixel(const Immagine& i, int x, int y) {
    const auto* riga = i.pixel.get() + std::ptrdiff_t(y) * i.passo;
    std::uint32_t v;
    std::memcpy(&v, riga + x * 4, 4);
    return v & 0xffffff;
}

TEST_F(X11, PictureShowsTheWindowsOwnContentWhereAnotherCoversIt) {
    const auto a = display.cliente("A", 100, 100, 400, 300, 0xcc0000);
    const auto b = display.cliente("B", 300, 120, 400, 300, 0x00cc00);
    inPrimoPiano(b.pid);
    const auto id = *vista->finestraTitolata("A");
    for (int volta = 0; volta < 2; ++volta) {
        const auto immagine = piattaforma->immagineFinestra(id);
        ASSERT_TRUE(immagine);
        EXPECT_EQ(immagine->larghezza, 400);
        EXPECT_EQ(immagine->altezza, 300);
        EXPECT_FALSE(immagine->alfa);
        for (const auto& [x, y] : {std::pair{10, 10}, {200, 150}, {390, 290}, {350, 20}})
            EXPECT_EQ(pixel(*immagine, x, y), 0xcc0000u) << x << "," << y;
    }
    EXPECT_FALSE(piattaforma->immagineFinestra(0x7fffff));
}

// Any client may make a window inside another's: the owner is the client that made it.
TEST_F(X11, TheOwnerOfAWindowIsTheClientThatMadeIt) {
    const auto a = display.cliente("A", 100, 100, 400, 300, 0xcc0000);
    const auto finestraA = *vista->finestraTitolata("A");
    const xcb_window_t figlia = xcb_generate_id(vista->c);
    xcb_create_window(vista->c, XCB_COPY_FROM_PARENT, figlia, finestraA, 10, 10, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(vista->c);
    auto x = x11::Connessione::apri(display.nome().c_str());
    ASSERT_TRUE(x);
    const auto p = x11::proprietari(*x, {finestraA, figlia, x->radice, 0x7fffff});
    EXPECT_EQ(p[0].pid, a.pid);
    EXPECT_EQ(p[1].pid, ::getpid());
    EXPECT_NE(p[0].cliente, p[1].cliente);
    EXPECT_FALSE(x11::stessoProgramma(p[0], p[1]));
    EXPECT_TRUE(x11::stessoProgramma(p[0], x11::proprietarioDi(*x, finestraA)));
    EXPECT_EQ(p[3], x11::ProprietarioX{}) << "a window that does not exist has an owner";
    xcb_destroy_window(vista->c, figlia);
    xcb_flush(vista->c);
    EXPECT_TRUE(attendi([&] { return x11::proprietarioDi(*x, figlia) == x11::ProprietarioX{}; }));
}

// Pictures hold only what the window's own program drew, with a window manager and without.
class X11Foto : public ::testing::TestWithParam<bool> {
protected:
    X11Foto() : display(GetParam()) {}
    void SetUp() override {
        ASSERT_TRUE(display.pronto()) << display.guasto();
        vista = std::make_unique<VistaX>(display.nome());
    }
    void TearDown() override {
        for (auto pid : fermi) ::kill(pid, SIGCONT);
    }
    void apri() {
        piattaforma = PiattaformaX11::apri(display.nome().c_str(), {.verificaSpecchio = true});
        ASSERT_TRUE(piattaforma);
    }
    void ferma(pid_t pid) {
        ::kill(pid, SIGSTOP);
        fermi.push_back(pid);
    }
    // The window with its frame, in root coordinates.
    Rettangolo conCornice(xcb_window_t finestra) {
        for (;;) {
            const Risposta<xcb_query_tree_reply_t> r(
                xcb_query_tree_reply(vista->c, xcb_query_tree(vista->c, finestra), nullptr));
            if (!r || r->parent == vista->radice) break;
            finestra = r->parent;
        }
        const Risposta<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(vista->c, xcb_get_geometry(vista->c, finestra), nullptr));
        const int lato = 2 * g->border_width;
        return {double(g->x), double(g->y), double(g->width + lato), double(g->height + lato)};
    }
    // Every pixel of the picture is the colour `atteso` gives for it.
    static void confronta(const Immagine& immagine, const std::function<std::uint32_t(int, int)>& atteso) {
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> sbagliati;
        for (int y = 0; y < immagine.altezza; ++y)
            for (int x = 0; x < immagine.larghezza; ++x)
                if (const auto v = pixel(immagine, x, y); v != atteso(x, y)) ++sbagliati[{v, atteso(x, y)}];
        for (const auto& [coppia, quanti] : sbagliati)
            ADD_FAILURE() << quanti << " pixels are " << std::hex << coppia.first << " instead of " << coppia.second;
    }
    static bool dentro(const Rettangolo& r, double x, double y) {
        return x >= r.x && x < r.x + r.larghezza && y >= r.y && y < r.y + r.altezza;
    }

    DisplayVirtuale display;
    std::unique_ptr<VistaX> vista;
    std::unique_ptr<PiattaformaX11> piattaforma;
    std::vector<pid_t> fermi;
};

TEST_P(X11Foto, AWindowAnotherClientMadeInsideIsBlack) {
    apri();
    display.cliente("A", 100, 100, 400, 300, 0xcc0000);
    const auto a = *vista->finestraTitolata("A");
    display.cliente("intrusa", 20, 30, 120, 80, 0x00cc00, false, {"--dentro", std::to_string(a)});
    ASSERT_TRUE(vista->finestraTitolata("intrusa"));
    const auto immagine = piattaforma->immagineFinestra(a);
    ASSERT_TRUE(immagine);
    const Rettangolo intrusa{20, 30, 120, 80};
    confronta(*immagine, [&](int x, int y) { return dentro(intrusa, x, y) ? 0u : 0xcc0000u; });
}

// A covered window is repainted by its program once the server redirects it; one whose program
// is stopped keeps in its pixmap what covered it, and that part is black.
// The covering window is another program's (a copy of the client), so that its part is waited
// for: what the program's own windows in front hide is not.
TEST_P(X11Foto, WhatACoveredWindowsProgramDidNotDrawAgainIsBlack) {
    CartellaTemporanea cartella;
    const std::string altro = cartella / "altro_cliente";
    std::filesystem::copy_file(display.eseguibileCliente(), altro);
    std::filesystem::permissions(altro, std::filesystem::perms::owner_all);
    // The server paints a border when it redirects a window, and reports it as damage of the
    // whole window.
    for (const auto& [fermo, bordo] : {std::pair{false, 0}, {true, 0}, {true, 2}}) {
        SCOPED_TRACE(std::string(fermo ? "stopped" : "running") + ", border " + std::to_string(bordo));
        const std::string titolo = "A" + std::to_string(fermo) + std::to_string(bordo);
        const auto a = display.cliente(titolo, 100, 100, 400, 300, 0xcc0000, false,
                                       {"--senza-sfondo", "--bordo", std::to_string(bordo)});
        const std::string registroB = cartella / ("B" + titolo + ".jsonl");
        const pid_t b = display.avvia({altro, "--titolo", "B", "--x", "300", "--y", "150", "--larghezza", "400",
                                       "--altezza", "300", "--colore", "00cc00", "--registro", registroB});
        const auto idA = *vista->finestraTitolata(titolo);
        // B must be on the screen before A is redirected: what the server copies then is B's.
        ASSERT_TRUE(attendi([&] { return quanti(registroB, "esposta") >= 1; })) << "B never drew itself";
        std::optional<xcb_window_t> trovata;
        ASSERT_TRUE(attendi([&] { return (trovata = vista->finestraTitolata("B")).has_value(); }));
        const auto idB = *trovata;
        ASSERT_TRUE(attendi([&] { return vista->attiva() == idB || !GetParam(); }));
        if (fermo) ferma(a.pid);
        apri();
        const auto immagine = piattaforma->immagineFinestra(idA);
        ASSERT_TRUE(immagine);
        const Rettangolo areaA = vista->area(idA), coperta = conCornice(idB);
        confronta(*immagine,
                  [&](int x, int y) { return fermo && dentro(coperta, areaA.x + x, areaA.y + y) ? 0u : 0xcc0000u; });
        piattaforma.reset();
        display.termina(b);
        ::kill(a.pid, SIGCONT);
        display.termina(a.pid);
    }
}

TEST_P(X11Foto, WhatABusyWindowGainsByGrowingIsBlack) {
    const auto a = display.cliente("A", 0, 0, 200, 200, 0xcc0000, false, {"--senza-sfondo"});
    display.cliente("B", 260, 0, 200, 200, 0x00cc00);
    const auto idA = *vista->finestraTitolata("A");
    apri();
    const auto prima = piattaforma->immagineFinestra(idA);
    ASSERT_TRUE(prima);
    confronta(*prima, [](int, int) { return 0xcc0000u; });
    ferma(a.pid);
    const std::uint32_t larghezza = 450;
    xcb_configure_window(vista->c, idA, XCB_CONFIG_WINDOW_WIDTH, &larghezza);
    xcb_flush(vista->c);
    ASSERT_TRUE(attendi([&] { return vista->area(idA).larghezza == larghezza; }));
    std::optional<Immagine> dopo;
    ASSERT_TRUE(attendi([&] { return (dopo = piattaforma->immagineFinestra(idA)) && dopo->larghezza == 450; }));
    // A window manager paints its frame, which the server copies under the part the window gains.
    if (GetParam())
        confronta(*dopo, [&](int x, int y) {
            const auto v = pixel(*dopo, x, y);
            return x < 200 ? 0xcc0000u : v == 0x00cc00u ? 0u : v;
        });
    else
        confronta(*dopo, [](int x, int) { return x < 200 ? 0xcc0000u : 0u; });
    ::kill(a.pid, SIGCONT);
    ASSERT_TRUE(attendi([&] {
        const auto ancora = piattaforma->immagineFinestra(idA);
        return ancora && pixel(*ancora, 400, 100) == 0xcc0000u;
    })) << "the window drawn again stays black";
}

// A compositing manager keeps each window's content in a pixmap of its own while it runs; once it
// quits, the part of the target another program's window covers is on no pixmap and under that
// window on the screen, and the picture must still show the target's own pixels there.
TEST_P(X11Foto, QuandoEsceIlGestoreDellaComposizioneLaParteCopertaRestaSua) {
    CartellaTemporanea cartella;
    const std::string altro = cartella / "altro_cliente";
    std::filesystem::copy_file(display.eseguibileCliente(), altro);
    std::filesystem::permissions(altro, std::filesystem::perms::owner_all);
    display.cliente("A", 100, 100, 400, 300, 0xcc0000);
    const auto idA = *vista->finestraTitolata("A");
    const std::string registroB = cartella / "B.jsonl";
    display.avvia({altro, "--titolo", "B", "--x", "300", "--y", "150", "--larghezza", "400", "--altezza", "300",
                   "--colore", "00cc00", "--registro", registroB});
    ASSERT_TRUE(attendi([&] { return quanti(registroB, "esposta") >= 1; })) << "B never drew itself";
    const std::string uscita = cartella / "composizione.txt";
    const pid_t gestore = display.avvia({display.eseguibileCliente(), "--persona", "composizione"}, uscita);
    ASSERT_TRUE(attendi([&] { return contenuto(uscita).find("composto") != std::string::npos; }))
        << "the compositing manager did not start";
    apri();
    // The manager's pixmaps start as the screen was, and A draws its covered part again.
    ASSERT_TRUE(attendi([&] {
        const auto mentre = piattaforma->immagineFinestra(idA);
        return mentre && pixel(*mentre, 300, 200) == 0xcc0000u;
    })) << "A's own pixels never showed while the manager ran";
    display.termina(gestore);
    // The server lets go of the manager's selection and of its redirection in one step.
    const Risposta<xcb_intern_atom_reply_t> selezione(xcb_intern_atom_reply(
        vista->c, xcb_intern_atom(vista->c, 0, std::strlen("_NET_WM_CM_S0"), "_NET_WM_CM_S0"), nullptr));
    ASSERT_TRUE(attendi([&] {
        const Risposta<xcb_get_selection_owner_reply_t> r(
            xcb_get_selection_owner_reply(vista->c, xcb_get_selection_owner(vista->c, selezione->atom), nullptr));
        return r && r->owner == XCB_WINDOW_NONE;
    })) << "the compositing manager did not end";
    const auto dopo = piattaforma->immagineFinestra(idA);
    ASSERT_TRUE(dopo);
    confronta(*dopo, [](int, int) { return 0xcc0000u; });
}

INSTANTIATE_TEST_SUITE_P(Gestore, X11Foto, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "openbox" : "senzaGestore"; });

class X11Input : public X11 {
protected:
    void SetUp() override {
        X11::SetUp();
        if (HasFatalFailure()) return;
        cliente = display.cliente("A", 60, 60, 500, 400, 0x888888);
        inPrimoPiano(cliente.pid);
        area = bordi(voce("A"));
    }

    void posta(std::optional<Evento> e) {
        ASSERT_TRUE(e);
        piattaforma->posta(*e);
    }

    std::vector<Valore> ricevuti(const std::string& evento, std::size_t quanti) {
        std::vector<Valore> trovati;
        attendi([&] {
            trovati.clear();
            for (auto& r : righe(cliente.registro))
                if (r.value("evento", "") == evento) trovati.push_back(r);
            return trovati.size() >= quanti;
        });
        return trovati;
    }

    std::string testoRicevuto(std::size_t tasti) {
        std::string testo;
        for (const auto& r : ricevuti("tasto", tasti)) testo += r.value("testo", "");
        return testo;
    }

    void digita(const std::vector<std::u16string>& caratteri, bool annuncia) {
        if (annuncia) piattaforma->preparaDigitazione(caratteri);
        for (const auto& c : caratteri) {
            auto giu = piattaforma->eventoTastiera(std::nullopt, 0, true);
            auto su = piattaforma->eventoTastiera(std::nullopt, 0, false);
            giu->unicode = su->unicode = c;
            posta(giu);
            posta(su);
            piattaforma->dormi(1500);
        }
        if (annuncia) piattaforma->concludiDigitazione();
        // As the request loop does once the reply is written.
        piattaforma->dopoRisposta();
    }

    DisplayVirtuale::Cliente cliente;
    Rettangolo area;
};

TEST_F(X11Input, ButtonsArriveAtTheWindowCoordinatesAndThePointerWarps) {
    auto& p = *piattaforma;
    const Punto qui{area.x + 30, area.y + 40};
    posta(p.eventoMouse(std::nullopt, TipoEvento::spostamento, qui, pulsanteSinistro));
    posta(p.eventoMouse(std::nullopt, TipoEvento::sinistroGiu, qui, pulsanteSinistro));
    posta(p.eventoMouse(std::nullopt, TipoEvento::sinistroSu, qui, pulsanteSinistro));
    const Punto la{area.x + 200, area.y + 300};
    posta(p.eventoMouse(std::nullopt, TipoEvento::destroGiu, la, pulsanteDestro));
    posta(p.eventoMouse(std::nullopt, TipoEvento::destroSu, la, pulsanteDestro));
    auto rotella = p.eventoRotella(std::nullopt, 80, -40);
    ASSERT_TRUE(rotella);
    rotella->punto = qui;
    posta(rotella);
    const auto premuti = ricevuti("premuto", 5);
    ASSERT_EQ(premuti.size(), 5u);
    const std::vector<std::array<int, 3>> attesi = {{1, 30, 40}, {3, 200, 300}, {4, 30, 40}, {4, 30, 40}, {7, 30, 40}};
    for (std::size_t i = 0; i < attesi.size(); ++i) {
        EXPECT_EQ(premuti[i]["pulsante"], attesi[i][0]) << i;
        EXPECT_EQ(premuti[i]["x"], attesi[i][1]) << i;
        EXPECT_EQ(premuti[i]["y"], attesi[i][2]) << i;
    }
    EXPECT_EQ(ricevuti("rilasciato", 5).size(), 5u);
    EXPECT_EQ(p.posizionePuntatore(), qui);
    p.spostaPuntatore({5, 7});
    EXPECT_EQ(p.posizionePuntatore(), (Punto{5, 7}));
}

TEST_F(X11Input, KeyCombinationsArriveWithTheirModifiers) {
    auto giu = piattaforma->eventoTastiera(std::nullopt, 0, true);
    auto su = piattaforma->eventoTastiera(std::nullopt, 0, false);
    giu->bandiere = su->bandiere = 0x20000 | 0x40000;
    posta(giu);
    posta(su);
    auto invio = piattaforma->eventoTastiera(std::nullopt, 36, true);
    posta(invio);
    posta(piattaforma->eventoTastiera(std::nullopt, 36, false));
    const auto tasti = ricevuti("tasto", 4);
    std::vector<Valore> principali;
    for (const auto& t : tasti)
        if (t["simbolo"] != 0xffe1 && t["simbolo"] != 0xffe3) principali.push_back(t);
    ASSERT_EQ(principali.size(), 2u) << Valore(tasti).dump();
    EXPECT_EQ(principali[0]["simbolo"], 'A');
    EXPECT_EQ(principali[0]["stato"].get<int>() & 5, 5);
    EXPECT_EQ(principali[1]["simbolo"], 0xff0d);
    EXPECT_EQ(principali[1]["stato"].get<int>() & 5, 0);
}

std::vector<std::u16string> caratteri(const std::vector<std::string>& utf8) {
    std::vector<std::u16string> esito;
    for (const auto& c : utf8) {
        std::u16string u;
        for (std::size_t i = 0; i < c.size();) {
            const auto b = static_cast<unsigned char>(c[i]);
            const int n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
            char32_t p = n == 1 ? b : b & (0x3f >> (n - 1));
            for (int k = 1; k < n; ++k) p = (p << 6) | (static_cast<unsigned char>(c[i + k]) & 0x3f);
            i += n;
            if (p >= 0x10000)
                u += char16_t(0xd800 + ((p - 0x10000) >> 10)), u += char16_t(0xdc00 + (p & 0x3ff));
            else
                u += char16_t(p);
        }
        esito.push_back(u);
    }
    return esito;
}

class X11Layout : public X11Input, public ::testing::WithParamInterface<const char*> {};

TEST_P(X11Layout, TypedTextArrivesExactlyAndTheMapIsRestored) {
    ASSERT_EQ(std::system(("setxkbmap -display " + display.nome() + " " + GetParam()).c_str()), 0);
    const auto prima = vista->mappa();
    const std::vector<std::string> testo = {"C", "i", "a", "o", " ",  "z",  "y", "!",        "@",
                                            "à", "é", "Ä", "€", "中", "文", "😀", "e\xcc\x81"};
    digita(caratteri(testo), true);
    std::string atteso;
    for (const auto& c : testo) atteso += c;
    std::string ricevuto;
    for (const auto& r : ricevuti("tasto", 18))
        if (r["simbolo"] != 0xffe1) ricevuto += r.value("testo", "");
    EXPECT_EQ(ricevuto, atteso);
    EXPECT_EQ(vista->mappa(), prima);
}

INSTANTIATE_TEST_SUITE_P(Layouts, X11Layout, ::testing::Values("us", "de"));

TEST_F(X11Input, UnannouncedCharactersAreBoundOneByOne) {
    digita(caratteri({"ß", "€", "中"}), false);
    std::string ricevuto;
    for (const auto& r : ricevuti("tasto", 3)) ricevuto += r.value("testo", "");
    EXPECT_EQ(ricevuto, "ß€中");
}

TEST_F(X11, PersonsInputCountsAndOwnEventsDoNot) {
    auto& p = *piattaforma;
    EXPECT_GE(p.secondiDallUltimoEvento(TipoEvento::spostamento), 0.65);
    p.posta(*p.eventoMouse(std::nullopt, TipoEvento::spostamento, {300, 300}, pulsanteSinistro));
    auto giu = p.eventoTastiera(std::nullopt, 0x7A, true);
    p.posta(*giu);
    p.posta(*p.eventoTastiera(std::nullopt, 0x7A, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GE(p.secondiDallUltimoEvento(TipoEvento::spostamento), 0.65);
    EXPECT_GE(p.secondiDallUltimoEvento(TipoEvento::tastoGiu), 0.65);

    display.persona("muovi", 500, 400);
    EXPECT_TRUE(attendi([&] { return p.secondiDallUltimoEvento(TipoEvento::spostamento) < 0.65; }));
    EXPECT_GE(p.secondiDallUltimoEvento(TipoEvento::tastoGiu), 0.65);
    display.persona("tasto");
    EXPECT_TRUE(attendi([&] {
        return p.secondiDallUltimoEvento(TipoEvento::tastoGiu) < 0.65 &&
               p.secondiDallUltimoEvento(TipoEvento::tastoSu) < 0.65;
    }));
    EXPECT_TRUE(attendi([&] { return p.secondiDallUltimoEvento(TipoEvento::tastoGiu) >= 0.65; }));
}

TEST_F(X11, LaunchesDetachedAndReportsFailuresInItalian) {
    CartellaTemporanea cartella;
    const std::string script = cartella.file("avvio.sh",
                                             "#!/bin/sh\necho fuori\necho errore >&2\n"
                                             "for f in /proc/$$/fd/*; do readlink $f; done > " +
                                                 cartella / "fd" +
                                                 "\n"
                                                 "awk '{print $6}' /proc/$$/stat > " +
                                                 cartella / "sessione" +
                                                 "\n"
                                                 "echo $$ > " +
                                                 cartella / "pid" + "\n");
    ::chmod(script.c_str(), 0755);
    std::optional<std::optional<std::string>> esito;
    piattaforma->apriApplicazione(script, [&](std::optional<std::string> e) { esito = e; });
    ASSERT_TRUE(esito);
    EXPECT_FALSE(*esito);
    auto scritto = [&](const std::string& file) {
        std::error_code e;
        return std::filesystem::file_size(file, e) > 0 && !e;
    };
    ASSERT_TRUE(attendi([&] { return scritto(cartella / "pid"); }));
    std::ifstream sessione(cartella / "sessione"), pid(cartella / "pid"), fd(cartella / "fd");
    std::string s, q;
    sessione >> s;
    pid >> q;
    EXPECT_EQ(s, q);
    for (std::string riga; std::getline(fd, riga);)
        EXPECT_TRUE(riga == "/dev/null" || riga == script || riga == cartella / "fd") << riga;

    const std::string voce =
        cartella.file("voce.desktop", "[Desktop Entry]\nType=Application\nName=Voce\nExec=\"" + script + "\" %U\n");
    std::filesystem::remove(cartella / "pid");
    piattaforma->apriApplicazione(voce, [&](std::optional<std::string> e) { esito = e; });
    EXPECT_FALSE(*esito);
    EXPECT_TRUE(attendi([&] { return std::filesystem::exists(cartella / "pid"); }));

    const std::string muto = cartella.file("muto.sh", "#!/bin/sh\n");
    for (const auto& [percorso, messaggio] :
         {std::pair{cartella / "manca", "Il file non esiste."},
          {muto, "Il file non si può eseguire: manca il permesso."},
          {cartella.percorso().string(), "Il percorso è una cartella, non un programma."}}) {
        piattaforma->apriApplicazione(percorso, [&](std::optional<std::string> e) { esito = e; });
        EXPECT_EQ(*esito, std::optional<std::string>(messaggio)) << percorso;
    }
}

xcb_atom_t atomoDi(VistaX& v, const std::string& nome) {
    const Risposta<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(v.c, xcb_intern_atom(v.c, 0, nome.size(), nome.c_str()), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void sincronizza(VistaX& v) { std::free(xcb_get_input_focus_reply(v.c, xcb_get_input_focus(v.c), nullptr)); }

bool esiste(VistaX& v, xcb_window_t finestra) {
    return Risposta<xcb_get_window_attributes_reply_t>(
               xcb_get_window_attributes_reply(v.c, xcb_get_window_attributes(v.c, finestra), nullptr)) != nullptr;
}

// A window manager goes on listing a client for a moment after the client went, and the range
// of ids the client had passes to the next one that connects. The test plays the window manager,
// so that the moment lasts.
TEST(X11SenzaGestore, AWindowListedAfterItsClientWentBelongsToNobody) {
    DisplayVirtuale display(false);
    ASSERT_TRUE(display.pronto()) << display.guasto();
    auto p = PiattaformaX11::apri(display.nome().c_str(), {.verificaSpecchio = true});
    ASSERT_TRUE(p);
    VistaX gestore(display.nome());
    xcb_window_t andata = 0;
    {
        VistaX cliente(display.nome());
        andata = xcb_generate_id(cliente.c);
        xcb_create_window(cliente.c, XCB_COPY_FROM_PARENT, andata, cliente.radice, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(cliente.c, andata);
        xcb_flush(cliente.c);
        ASSERT_TRUE(attendi([&] { return esiste(gestore, andata); }));
    }
    ASSERT_TRUE(attendi([&] { return !esiste(gestore, andata); })) << "the server kept the window of a gone client";
    xcb_change_property(gestore.c, XCB_PROP_MODE_REPLACE, gestore.radice, atomoDi(gestore, "_NET_CLIENT_LIST"),
                        XCB_ATOM_WINDOW, 32, 1, &andata);
    sincronizza(gestore);

    const auto finestreDelTest = [](PiattaformaX11& q) {
        return std::get<std::vector<ElementoAX>>(q.attributoAX(q.applicazioneAX(getpid()), attributoFinestre).valore)
            .size();
    };
    EXPECT_EQ(finestreDelTest(*p), 0u);
    VistaX successore(display.nome());
    sincronizza(successore);
    EXPECT_NO_THROW(EXPECT_EQ(finestreDelTest(*p), 0u)) << "the mirror missed the window passing to the next client";
    const auto nuova = PiattaformaX11::apri(display.nome().c_str());
    ASSERT_TRUE(nuova);
    EXPECT_EQ(finestreDelTest(*nuova), 0u) << "the gone window was given to the next client";
    EXPECT_NO_THROW(EXPECT_TRUE(p->elencoFinestre().value_or(Valore::array()).empty()));
}

}  // namespace

}  // namespace controllo::prova
