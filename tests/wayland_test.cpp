#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "platform/wayland/wayland.h"
#include "supporto.h"
#include "wayland_supporto.h"
#include "x11_supporto.h"

// The Wayland backend on a headless sway with real clients: foot, zenity on GTK's Wayland
// backend, an XWayland xterm, and wev, which reports the keys and pointer events it gets.
namespace controllo::prova {

namespace {

const std::string chiaveWev = "linux:exec:/usr/bin/wev";
const std::string chiaveFoot = "linux:exec:/usr/bin/foot";

Rettangolo areaDi(const Valore& nodo) {
    const auto& r = nodo["rect"];
    const auto& w = nodo["window_rect"];
    return {r["x"].get<double>() + w["x"].get<double>(), r["y"].get<double>() + w["y"].get<double>(),
            w["width"].get<double>(), w["height"].get<double>()};
}

double copertura(const Rettangolo& a, const Rettangolo& b) {
    const double l = std::min(a.x + a.larghezza, b.x + b.larghezza) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.altezza, b.y + b.altezza) - std::max(a.y, b.y);
    return l > 0 && h > 0 ? l * h : 0;
}

void viste(const Valore& nodo, std::vector<Valore>& dove) {
    if (nodo.contains("pid") && nodo.value("nodes", Valore::array()).empty()) dove.push_back(nodo);
    for (const char* chiave : {"nodes", "floating_nodes"})
        for (const auto& c : nodo.value(chiave, Valore::array())) viste(c, dove);
}

class Wayland : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sway.pronto()) << sway.guasto();
        sway.esporta();
    }

    void TearDown() override {
        if (helper)
            for (const auto& d : helper->difformita()) ADD_FAILURE() << d;
    }

    void avviaHelper() { helper = std::make_unique<HelperX11>("", std::vector<std::string>{"--verifica-specchio"}); }

    Valore chiedi(Valore richiesta, const std::string& chiave) {
        richiesta["programma"] = chiave;
        richiesta["consentiti"] = {chiave};
        return helper->chiedi(std::move(richiesta));
    }

    SwayVirtuale sway;
    CartellaTemporanea cartella;
    std::unique_ptr<HelperX11> helper;
};

// Every window of the shown workspace, front to back, with sway's own ids, pids and content
// areas; an XWayland window among them; and a picture equal to grim's pixels where nothing
// of another program covers it, black where the zenity dialog floats over it.
TEST_F(Wayland, TheListingIsSwaysAndThePictureIsGrimsLessWhatCoversIt) {
    const auto foot = sway.foot("primo");
    const auto xterm = sway.xterm("secondo");
    const auto zenity = sway.zenity("sopra");
    ASSERT_TRUE(foot.finestra && xterm.finestra && zenity.finestra);
    avviaHelper();
    ASSERT_TRUE(attendi([&] { return helper->chiedi({{"comando", "finestre"}})["finestre"].size() == 3; }));
    const auto finestre = helper->chiedi({{"comando", "finestre"}})["finestre"];
    std::vector<Valore> nodi;
    viste(sway.albero(), nodi);
    ASSERT_EQ(nodi.size(), 3u);
    EXPECT_EQ(finestre[0]["id"], std::to_string(zenity.finestra)) << finestre.dump();
    for (const auto& n : nodi) {
        const auto id = std::to_string(n["id"].get<std::uint32_t>());
        const auto it = std::find_if(finestre.begin(), finestre.end(), [&](const Valore& f) { return f["id"] == id; });
        ASSERT_NE(it, finestre.end()) << id;
        const Rettangolo a = areaDi(n);
        EXPECT_EQ((*it)["processo"], n["pid"]);
        EXPECT_EQ((*it)["x"], a.x);
        EXPECT_EQ((*it)["y"], a.y);
        EXPECT_EQ((*it)["larghezza"], a.larghezza);
        EXPECT_EQ((*it)["altezza"], a.altezza);
    }
    // A press where another program's floating window lies over foot would reach that window.
    Rettangolo coperta, copre;
    for (const auto& n : nodi) {
        if (n["id"] == foot.finestra) coperta = areaDi(n);
        if (n["id"] == zenity.finestra) copre = areaDi(n);
    }
    ASSERT_GT(copertura(copre, coperta), 0) << "zenity does not lie over foot";
    const double cx = std::max(coperta.x, copre.x) + 5, cy = std::max(coperta.y, copre.y) + 5;
    const auto clic = chiedi({{"comando", "mouse"},
                              {"azione", "clic"},
                              {"x", std::lround((cx - coperta.x) / coperta.larghezza * 1000)},
                              {"y", std::lround((cy - coperta.y) / coperta.altezza * 1000)}},
                             chiaveFoot);
    EXPECT_EQ(clic.value("codice", ""), "puntatore") << clic.dump();
    helper.reset();

    auto p = wayland::PiattaformaWayland::apri(sway.socketWayland(), {.verificaSpecchio = true}, sway.socketIpc());
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->completa()) << p->messaggioAccessibilita() << ' ' << p->messaggioSchermo();
    Rettangolo areaFoot, areaZenity;
    for (const auto& n : nodi) {
        if (n["id"] == foot.finestra) areaFoot = areaDi(n);
        if (n["id"] == zenity.finestra) areaZenity = areaDi(n);
    }
    const std::string png = cartella / "grim.png";
    char geometria[64];
    std::snprintf(geometria, sizeof geometria, "%d,%d %dx%d", int(areaFoot.x), int(areaFoot.y), int(areaFoot.larghezza),
                  int(areaFoot.altezza));
    using Superficie = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
    const auto grim = [&] {
        const auto comando = "WAYLAND_DISPLAY=" + sway.socketWayland() + " grim -g '" + geometria + "' " + png;
        Superficie s(nullptr, cairo_surface_destroy);
        if (std::system(comando.c_str()) == 0) s.reset(cairo_image_surface_create_from_png(png.c_str()));
        return s;
    };
    const auto stessa = [](cairo_surface_t* a, cairo_surface_t* b) {
        const auto lato = cairo_image_surface_get_stride(a) * cairo_image_surface_get_height(a);
        return lato == cairo_image_surface_get_stride(b) * cairo_image_surface_get_height(b) &&
               std::equal(cairo_image_surface_get_data(a), cairo_image_surface_get_data(a) + lato,
                          cairo_image_surface_get_data(b));
    };
    // A terminal that has just started may still be drawing: the comparison is made with
    // grim's picture only when grim saw the same before and after the helper's.
    std::optional<Immagine> immagine;
    Superficie riferimento(nullptr, cairo_surface_destroy);
    for (int volta = 0; volta < 10; ++volta) {
        auto prima = grim();
        immagine = p->immagineFinestra(foot.finestra);
        riferimento = grim();
        ASSERT_TRUE(prima && riferimento && immagine);
        ASSERT_EQ(cairo_surface_status(riferimento.get()), CAIRO_STATUS_SUCCESS);
        if (stessa(prima.get(), riferimento.get())) break;
    }
    ASSERT_EQ(immagine->larghezza, areaFoot.larghezza);
    ASSERT_EQ(immagine->altezza, areaFoot.altezza);
    ASSERT_EQ(cairo_image_surface_get_width(riferimento.get()), immagine->larghezza);
    const auto* atteso = cairo_image_surface_get_data(riferimento.get());
    const int passoAtteso = cairo_image_surface_get_stride(riferimento.get());
    int uguali = 0, coperti = 0, diversi = 0;
    for (int y = 0; y < immagine->altezza; ++y)
        for (int x = 0; x < immagine->larghezza; ++x) {
            const auto* a = immagine->pixel.get() + y * immagine->passo + 4 * x;
            const auto* b = atteso + y * passoAtteso + 4 * x;
            const bool sotto = x + areaFoot.x >= areaZenity.x && x + areaFoot.x < areaZenity.x + areaZenity.larghezza &&
                               y + areaFoot.y >= areaZenity.y && y + areaFoot.y < areaZenity.y + areaZenity.altezza;
            if (sotto) {
                coperti += a[0] == 0 && a[1] == 0 && a[2] == 0;
                continue;
            }
            (a[0] == b[0] && a[1] == b[1] && a[2] == b[2] ? uguali : diversi) += 1;
        }
    EXPECT_EQ(diversi, 0);
    EXPECT_EQ(coperti, int(copertura(areaZenity, areaFoot)));
    EXPECT_GT(uguali, 0);

    // A window of a workspace not shown is not captured, and nothing is shown for it.
    ASSERT_TRUE(sway.comando("[con_id=" + std::to_string(xterm.finestra) + "] move to workspace 2"));
    ASSERT_TRUE(attendi([&] { return p->elencoFinestre().value_or(Valore::array()).size() == 2; }));
    try {
        p->immagineFinestra(xterm.finestra);
        ADD_FAILURE() << "a hidden window was captured";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("non è mostrata"), std::string::npos) << e.what();
    }
    EXPECT_EQ(sway.albero().dump().find("\"name\": \"2\", \"visible\": true"), std::string::npos);
}

// Italian, emoji, CJK and combining text reach the focused program exactly, the first
// character too, in a keymap of the helper's own; a shortcut is the key it names with its
// modifiers; a click lands at its point of the window, and scrolling comes as wheel axes.
TEST_F(Wayland, TextShortcutsClicksAndScrollingReachTheProgram) {
    const std::string registro = cartella / "wev.log";
    const auto wev = sway.wev(registro);
    ASSERT_TRUE(wev.finestra);
    avviaHelper();
    const std::string testo = "Perché Roma 😀 東京 ß ① e\u0301 «ok»";
    for (int volta = 0; volta < 2; ++volta) {
        const auto r = chiedi({{"comando", "digita"}, {"testo", testo}}, chiaveWev);
        ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
    }
    EXPECT_TRUE(attendi([&] { return leggiWev(registro).testo == testo + testo; })) << leggiWev(registro).testo;

    const auto tasti = chiedi({{"comando", "tasti"}, {"tasti", {"control", "a"}}}, chiaveWev);
    ASSERT_TRUE(tasti["ok"].get<bool>()) << tasti.dump();
    EXPECT_TRUE(attendi([&] {
        const auto t = leggiWev(registro).tasti;
        return !t.empty() && t.back() == "Control+a";
    })) << leggiWev(registro).tasti.back();

    std::vector<Valore> nodi;
    viste(sway.albero(), nodi);
    ASSERT_EQ(nodi.size(), 1u);
    const Rettangolo area = areaDi(nodi[0]);
    const auto clic = chiedi({{"comando", "mouse"}, {"azione", "clic"}, {"x", 250}, {"y", 750}}, chiaveWev);
    ASSERT_TRUE(clic["ok"].get<bool>()) << clic.dump();
    EXPECT_TRUE(attendi([&] { return leggiWev(registro).pulsanti.size() >= 2; }));
    const auto rapporto = leggiWev(registro);
    ASSERT_FALSE(rapporto.movimenti.empty());
    EXPECT_NEAR(rapporto.movimenti.back().first, area.larghezza * 0.25, 1.5);
    EXPECT_NEAR(rapporto.movimenti.back().second, area.altezza * 0.75, 1.5);

    const auto scorri =
        chiedi({{"comando", "mouse"}, {"azione", "scorri"}, {"x", 500}, {"y", 500}, {"deltaY", -120}}, chiaveWev);
    ASSERT_TRUE(scorri["ok"].get<bool>()) << scorri.dump();
    EXPECT_TRUE(attendi([&] {
        for (const auto& a : leggiWev(registro).assi)
            if (a.find("value: 120") != std::string::npos || a.find("discrete: 3") != std::string::npos) return true;
        return false;
    }));
}

// Activation moves sway's focus and is verified; a pretend person on a second virtual pointer
// of the seat stops input with "persona_attiva".
TEST_F(Wayland, ActivationFollowsTheRequestAndThePersonStopsInput) {
    const auto foot = sway.foot("terminale");
    const auto wev = sway.wev(cartella / "wev.log");
    ASSERT_TRUE(foot.finestra && wev.finestra);
    avviaHelper();
    const auto focused = [&](std::uint32_t id) {
        std::vector<Valore> nodi;
        viste(sway.albero(), nodi);
        for (const auto& n : nodi)
            if (n["id"] == id) return n.value("focused", false);
        return false;
    };
    for (const auto& [chiave, id] : {std::pair{chiaveFoot, foot.finestra}, std::pair{chiaveWev, wev.finestra},
                                     std::pair{chiaveFoot, foot.finestra}}) {
        const auto r = chiedi({{"comando", "attiva"}}, chiave);
        ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
        EXPECT_TRUE(focused(id)) << chiave << ' ' << sway.albero().dump();
    }
    auto& persona = sway.persona();
    persona.posta(*persona.eventoMouse(std::nullopt, TipoEvento::spostamento, {900, 700}, pulsanteSinistro));
    const auto r = chiedi({{"comando", "digita"}, {"testo", "no"}}, chiaveFoot);
    EXPECT_EQ(r.value("codice", ""), "persona_attiva") << r.dump();
}

// A panel's strip of the output (swaynag's bar keeps one) is drawn over a floating window: the
// picture is black there, and a click there is refused as another program's.
TEST_F(Wayland, APanelsStripIsBlackInThePictureAndRefusesAClick) {
    const auto foot = sway.foot("sotto il pannello");
    ASSERT_TRUE(foot.finestra);
    sway.avvia({"swaynag", "-m", "un avviso di un altro programma"});
    const auto cimaUtile = [&]() -> double {
        const auto albero = sway.albero();
        for (const auto& uscita : albero["nodes"])
            for (const auto& spazio : uscita["nodes"])
                if (spazio.value("name", "") == "1") return spazio["rect"]["y"].get<double>();
        return 0;
    };
    ASSERT_TRUE(attendi([&] { return cimaUtile() > 0; })) << "swaynag kept no strip";
    // A floating window is placed within the strips' rest unless told where exactly; a terminal
    // that has just started may not take its first size.
    std::vector<Valore> nodi;
    ASSERT_TRUE(attendi([&] {
        nodi.clear();
        viste(sway.albero(), nodi);
        if (nodi.size() == 1 && areaDi(nodi[0]).y == 0 && areaDi(nodi[0]).altezza == 300) return true;
        sway.comando("[con_id=" + std::to_string(foot.finestra) +
                     "] border none, floating enable, resize set 400 300, move absolute position 0 0");
        return false;
    })) << (nodi.empty() ? "no window" : nodi[0].dump());

    auto p = wayland::PiattaformaWayland::apri(sway.socketWayland(), {.verificaSpecchio = true}, sway.socketIpc());
    ASSERT_TRUE(p && p->completa());
    // swaynag may draw its bar again at another height just after it starts: the picture is
    // judged against the strip sway kept both before and after it was taken.
    std::optional<Immagine> immagine;
    for (int volta = 0; volta < 10; ++volta) {
        const double prima = cimaUtile();
        immagine = p->immagineFinestra(foot.finestra);
        if (prima == cimaUtile()) break;
    }
    const double striscia = cimaUtile();
    ASSERT_TRUE(immagine);
    ASSERT_EQ(immagine->altezza, 300);
    int accesiNellaStriscia = 0, accesiSotto = 0;
    for (int y = 0; y < immagine->altezza; ++y)
        for (int x = 0; x < immagine->larghezza; ++x) {
            const auto* px = immagine->pixel.get() + y * immagine->passo + 4 * x;
            const bool acceso = px[0] || px[1] || px[2];
            (y < striscia ? accesiNellaStriscia : accesiSotto) += acceso;
        }
    EXPECT_EQ(accesiNellaStriscia, 0) << "strip of " << striscia << " px; "
                                      << p->elencoFinestre().value_or(Valore::array()).dump();
    EXPECT_GT(accesiSotto, 0);
    p.reset();

    avviaHelper();
    const auto nellaStriscia = chiedi(
        {{"comando", "mouse"}, {"azione", "clic"}, {"x", 500}, {"y", std::lround(striscia / 2 / 300 * 1000)}}, chiaveFoot);
    EXPECT_EQ(nellaStriscia.value("codice", ""), "puntatore") << nellaStriscia.dump();
    const auto sotto = chiedi({{"comando", "mouse"}, {"azione", "clic"}, {"x", 500}, {"y", 600}}, chiaveFoot);
    EXPECT_TRUE(sotto["ok"].get<bool>()) << sotto.dump();
}

// Another program that takes the focus in the middle of a text stops it with "fuoco_cambiato",
// and at most one character of it reaches that program.
TEST_F(Wayland, AFocusTakenMidTextStopsItWithAtMostOneCharacterElsewhere) {
    const std::string registro = cartella / "wev.log";
    const auto foot = sway.foot("bersaglio");
    const auto wev = sway.wev(registro);
    ASSERT_TRUE(foot.finestra && wev.finestra);
    avviaHelper();
    const auto attiva = chiedi({{"comando", "attiva"}}, chiaveFoot);
    ASSERT_TRUE(attiva["ok"].get<bool>()) << attiva.dump();
    std::thread altro([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        sway.comando("[con_id=" + std::to_string(wev.finestra) + "] focus");
    });
    const auto r = chiedi({{"comando", "digita"}, {"testo", std::string(3000, 'x')}}, chiaveFoot);
    altro.join();
    EXPECT_EQ(r.value("codice", ""), "fuoco_cambiato") << r.dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(leggiWev(registro).testo.size(), 1u) << leggiWev(registro).testo;
}

}  // namespace

}  // namespace controllo::prova
