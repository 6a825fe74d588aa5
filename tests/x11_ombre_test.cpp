// Windows that draw their own decorations and a shadow around them (GTK under a compositing
// manager): the shadow is no part of the window, in the listing, the picture and the clicks.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "cattura_supporto.h"
#include "platform/x11/scansione.h"
#include "x11_supporto.h"

namespace controllo::prova {

namespace {

using x11::Margini;

TEST(X11Ombra, MarginsComeFromTheFourValuesAndNonsenseIsDropped) {
    constexpr std::uint32_t meno26 = std::uint32_t(-26);
    constexpr std::uint32_t enorme = std::uint32_t(std::numeric_limits<std::int32_t>::max());
    struct Caso {
        const char* nome;
        std::vector<std::uint32_t> valori;
        int larghezza, altezza;
        Margini atteso;
    };
    const std::vector<Caso> casi = {
        {"GTK's shadow", {26, 26, 23, 29}, 652, 499, {26, 26, 23, 29}},
        {"none", {}, 652, 499, {}},
        {"fewer than four values", {26, 26, 23}, 652, 499, {}},
        {"a negative side counts as none", {meno26, 26, 23, 29}, 652, 499, {0, 26, 23, 29}},
        {"wider than the window", {400, 300, 23, 29}, 652, 499, {0, 0, 23, 29}},
        {"exactly as tall as the window", {26, 26, 250, 249}, 652, 499, {26, 26, 0, 0}},
        {"one pixel left", {26, 26, 250, 248}, 652, 499, {26, 26, 250, 248}},
        {"sides whose sum overflows", {enorme, enorme, enorme, enorme}, 652, 499, {}},
        {"a window of no size", {26, 26, 23, 29}, 0, 0, {}},
    };
    for (const auto& c : casi) EXPECT_EQ(x11::marginiOmbra(c.valori, c.larghezza, c.altezza), c.atteso) << c.nome;

    EXPECT_EQ(x11::dentroMargini({474, 253, 652, 499}, {26, 26, 23, 29}), (Rettangolo{500, 276, 600, 447}));

    x11::Proprieta p{XCB_ATOM_CARDINAL, 32, std::vector<std::uint8_t>(16)};
    std::memcpy(p.dati.data(), std::vector<std::uint32_t>{26, 26, 23, 29}.data(), 16);
    EXPECT_EQ(x11::valoriOmbra(p), (std::vector<std::uint32_t>{26, 26, 23, 29}));
    p.tipo = XCB_ATOM_ATOM;
    EXPECT_TRUE(x11::valoriOmbra(p).empty()) << "not a CARDINAL";
}

const std::string chiaveZenity = "linux:exec:/usr/bin/zenity";

// The margins GTK declares on the window, read by the test itself.
std::optional<Margini> estensioni(VistaX& v, xcb_window_t finestra) {
    constexpr const char* nome = "_GTK_FRAME_EXTENTS";
    const Risposta<xcb_intern_atom_reply_t> a(
        xcb_intern_atom_reply(v.c, xcb_intern_atom(v.c, 0, std::strlen(nome), nome), nullptr));
    if (!a) return std::nullopt;
    const Risposta<xcb_get_property_reply_t> p(
        xcb_get_property_reply(v.c, xcb_get_property(v.c, 0, finestra, a->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!p || xcb_get_property_value_length(p.get()) != 16) return std::nullopt;
    const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(p.get()));
    return Margini{int(e[0]), int(e[1]), int(e[2]), int(e[3])};
}

Rettangolo areaDi(const Valore& f) { return {f["x"], f["y"], f["larghezza"], f["altezza"]}; }

std::string testo(const Rettangolo& r) {
    return std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " + std::to_string(int(r.larghezza)) + "x" +
           std::to_string(int(r.altezza));
}

// The pixels of one side of the picture, corners left out (GTK rounds the top ones), that are
// black: what the shadow becomes in a picture.
int neriSulLato(const Decodificata& d, int lato) {
    int neri = 0;
    const bool orizzontale = lato < 2;
    const int lunghezza = orizzontale ? d.larghezza : d.altezza;
    for (int i = lunghezza / 10; i < lunghezza - lunghezza / 10; ++i) {
        const Rgb c =
            orizzontale ? d.pixel(i, lato == 0 ? 0 : d.altezza - 1) : d.pixel(lato == 2 ? 0 : d.larghezza - 1, i);
        neri += std::max({c.r, c.g, c.b}) < 96;
    }
    return neri;
}

struct CasoOmbra {
    int scala;  // GDK_SCALE
    int larghezza, altezza;
    // Moved there, with its shadow and part of it off the left of the screen, which the server
    // will not read a window's picture from.
    std::optional<int> x = std::nullopt;
};

// A zenity dialog drawn by GTK with its own title bar (GTK_CSD) under xfwm4's compositor, so
// that GTK gives it a shadow, at scale 1 and 2, and reaching off the screen.
class X11Ombre : public ::testing::TestWithParam<CasoOmbra> {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.pronto()) << display.guasto();
        vista = std::make_unique<VistaX>(display.nome());
        helper = std::make_unique<HelperX11>(display.nome(), std::vector<std::string>{"--verifica-specchio"});
    }

    void TearDown() override {
        for (const auto& d : helper->difformita()) ADD_FAILURE() << d;
    }

    Valore chiedi(Valore richiesta) {
        richiesta["programma"] = chiaveZenity;
        richiesta["consentiti"] = {chiaveZenity};
        return helper->chiedi(std::move(richiesta));
    }

    DisplayVirtuale display{Gestore::xfwm4Compositore, "1600x1200x24"};
    std::unique_ptr<VistaX> vista;
    std::unique_ptr<HelperX11> helper;
};

TEST_P(X11Ombre, BoundsPictureAndClicksAreTheVisibleWindow) {
    const auto caso = GetParam();
    display.avvia({"env", "NO_AT_BRIDGE=1", "LC_ALL=C.UTF-8", "GTK_CSD=1", "GDK_SCALE=" + std::to_string(caso.scala),
                   "zenity", "--info", "--title", "ombra", "--text", "ombra", "--width", std::to_string(caso.larghezza),
                   "--height", std::to_string(caso.altezza)});
    std::optional<xcb_window_t> finestra;
    std::optional<Margini> ombra;
    ASSERT_TRUE(attendi(
        [&] {
            finestra = vista->finestraTitolata("ombra");
            ombra = finestra ? estensioni(*vista, *finestra) : std::nullopt;
            return ombra && ombra->sinistra > 0;
        },
        std::chrono::seconds(20)))
        << "zenity did not come up with a shadow (_GTK_FRAME_EXTENTS) under xfwm4's compositor";
    const auto visibile = [&] { return x11::dentroMargini(vista->area(*finestra), *estensioni(*vista, *finestra)); };

    Valore posizione;
    // xfwm4 places a new window after mapping it: the move is asked again until it holds.
    const bool giusta = attendi([&] {
        if (caso.x && visibile().x >= 0)
            display.esegui({"xdotool", "windowmove", std::to_string(*finestra), std::to_string(*caso.x), "100"});
        posizione = chiedi({{"comando", "posizione"}});
        return posizione.value("ok", false) && areaDi(posizione["finestra"]) == visibile() &&
               (!caso.x || visibile().x < 0);
    });
    ASSERT_TRUE(giusta) << "visible " << testo(visibile()) << " in " << testo(vista->area(*finestra)) << ": "
                        << posizione.dump();
    const Rettangolo area = visibile();
    // The window manager lists a window a moment after it maps it.
    Valore finestre, elencata;
    attendi([&] {
        finestre = helper->chiedi({{"comando", "finestre"}});
        for (const auto& f : finestre["finestre"])
            if (f["id"] == std::to_string(*finestra)) elencata = f;
        return elencata.is_object();
    });
    ASSERT_TRUE(elencata.is_object()) << *finestra << " is not listed: " << finestre.dump();
    EXPECT_EQ(testo(areaDi(elencata)), testo(area)) << "listing";

    // A window is transparent until its program first draws it: the picture is taken again
    // until its middle shows the dialog's light background.
    Valore foto;
    std::optional<Decodificata> immagine;
    attendi([&] {
        foto = chiedi({{"comando", "cattura"}});
        immagine = foto.value("ok", false) ? decodifica(daBase64(foto["immagine"])) : std::nullopt;
        return immagine && vicino(immagine->pixel(immagine->larghezza / 2, immagine->altezza / 2), {246, 245, 244}, 24);
    });
    ASSERT_TRUE(immagine) << foto.dump().substr(0, 300);
    EXPECT_EQ(foto["larghezza"], area.larghezza);
    EXPECT_EQ(foto["altezza"], area.altezza);
    for (int lato = 0; lato < 4; ++lato) {
        static const char* nomi[] = {"top", "bottom", "left", "right"};
        EXPECT_EQ(neriSulLato(*immagine, lato), 0) << "black on the " << nomi[lato] << " side of the picture";
    }

    // Near the left side (or the left of the screen), then on the OK button in the bottom right
    // corner, which ends zenity.
    const int s = caso.scala;
    const double sinistra = 1000.0 * (std::max(-area.x, 0.0) + 3 * s) / area.larghezza;
    auto clic = chiedi({{"comando", "mouse"}, {"azione", "clic"}, {"x", sinistra}, {"y", 500}});
    EXPECT_TRUE(clic.value("ok", false)) << "3 px inside the left side: " << clic.dump();
    clic = chiedi({{"comando", "mouse"},
                   {"azione", "clic"},
                   {"x", 1000.0 * (area.larghezza - 15 * s) / area.larghezza},
                   {"y", 1000.0 * (area.altezza - 15 * s) / area.altezza}});
    EXPECT_TRUE(clic.value("ok", false)) << "15 px inside the bottom right corner: " << clic.dump();
    EXPECT_TRUE(attendi([&] { return !vista->finestraTitolata("ombra"); }))
        << "the click 15 px inside the bottom right corner did not reach zenity's OK button";
}

INSTANTIATE_TEST_SUITE_P(Scale, X11Ombre,
                         ::testing::Values(CasoOmbra{1, 600, 400}, CasoOmbra{2, 400, 300}, CasoOmbra{1, 600, 400, -60}),
                         [](const auto& caso) {
                             return "Scala" + std::to_string(caso.param.scala) + (caso.param.x ? "FuoriSchermo" : "");
                         });

}  // namespace

}  // namespace controllo::prova
