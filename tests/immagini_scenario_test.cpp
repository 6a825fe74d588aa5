#include <gtest/gtest.h>

#include <cairo.h>

#include "base/errore.h"
#include "cattura_supporto.h"
#include "platform/simulata/scenario.h"

namespace controllo::prova {
namespace {

using simulata::EsitoScreenCaptureKit;
using simulata::Modello;
using simulata::Motivo;

Modello leggi(const std::string& json, const std::string& cartella = ".") {
    return simulata::modelloDaScenario(Valore::parse(json), simulata::LettoreScenario{cartella});
}

std::uint32_t pixelDi(const Immagine& i, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(i.pixel.get() + static_cast<std::ptrdiff_t>(y) * i.passo)[x];
}

TEST(ScenarioCatture, Predefiniti) {
    const Modello m = leggi("{}");
    EXPECT_EQ(m.catture.versione.maggiore, 14);
    EXPECT_FALSE(m.catture.erroreContenuto);
    EXPECT_FALSE(m.catture.senzaContenuto);
    EXPECT_TRUE(m.catture.finestre.empty());
    EXPECT_TRUE(m.schermo);
}

TEST(ScenarioCatture, Voci) {
    const Modello m = leggi(R"({
      "sistema": "13.6.1", "schermo": false,
      "catture": {"erroreContenuto": "Niente.", "senzaContenuto": true, "finestre": [
        {"finestra": 7, "colore": "#102030", "larghezza": 30, "altezza": 20, "server": false},
        {"finestra": 8, "motivo": "scacchi", "colore": "#ffffff80", "inchiostro": "#000000", "lato": 4,
         "screenCaptureKit": "esclusa"},
        {"finestra": 9, "motivo": "testo", "screenCaptureKit": {"errore": "Flusso interrotto."}},
        {"finestra": 10, "screenCaptureKit": "niente"},
        {"finestra": 11, "screenCaptureKit": {"colore": "#ff0000", "larghezza": 5}}
      ]}})");
    const auto& c = m.catture;
    EXPECT_FALSE(m.schermo);
    EXPECT_EQ(c.versione.maggiore, 13);
    EXPECT_EQ(c.versione.minore, 6);
    EXPECT_EQ(c.versione.correzione, 1);
    EXPECT_EQ(c.erroreContenuto, "Niente.");
    EXPECT_TRUE(c.senzaContenuto);
    ASSERT_EQ(c.finestre.size(), 5u);
    EXPECT_EQ(c.finestre[0].figura.colore, 0x102030FFu);
    EXPECT_EQ(c.finestre[0].figura.larghezza, 30);
    EXPECT_FALSE(c.finestre[0].server);
    EXPECT_EQ(c.finestre[1].figura.motivo, Motivo::scacchi);
    EXPECT_EQ(c.finestre[1].figura.colore, 0xFFFFFF80u);
    EXPECT_EQ(c.finestre[1].figura.lato, 4);
    EXPECT_EQ(c.finestre[1].screenCaptureKit, EsitoScreenCaptureKit::esclusa);
    EXPECT_EQ(c.finestre[2].figura.motivo, Motivo::testo);
    EXPECT_EQ(c.finestre[2].screenCaptureKit, EsitoScreenCaptureKit::errore);
    EXPECT_EQ(c.finestre[2].erroreScreenCaptureKit, "Flusso interrotto.");
    EXPECT_EQ(c.finestre[3].screenCaptureKit, EsitoScreenCaptureKit::niente);
    EXPECT_EQ(c.finestre[4].screenCaptureKit, EsitoScreenCaptureKit::immagine);
    ASSERT_TRUE(c.finestre[4].figuraScreenCaptureKit);
    EXPECT_EQ(c.finestre[4].figuraScreenCaptureKit->colore, 0xFF0000FFu);
    EXPECT_EQ(c.finestre[4].figuraScreenCaptureKit->larghezza, 5);
}

TEST(ScenarioCatture, VociErrate) {
    const char* errati[] = {
        R"({"sistema": "quattordici"})",
        R"({"sistema": "14..1"})",
        R"({"sistema": "14.1."})",
        R"({"catture": []})",
        R"({"catture": {"finestre": {}}})",
        R"({"catture": {"finestre": [{"colore": "#fff"}]}})",
        R"({"catture": {"finestre": [{"finestra": 7, "colore": "#fff"}]}})",
        R"({"catture": {"finestre": [{"finestra": 7, "colore": "rosso"}]}})",
        R"({"catture": {"finestre": [{"finestra": 7, "motivo": "righe"}]}})",
        R"({"catture": {"finestre": [{"finestra": 7, "larghezza": 0}]}})",
        R"({"catture": {"finestre": [{"finestra": 7, "larghezza": 10.5}]}})",
        R"({"catture": {"finestre": [{"finestra": -1}]}})",
        R"({"catture": {"finestre": [{"finestra": 7, "screenCaptureKit": "mai"}]}})",
        R"({"catture": {"finestre": [{"finestra": 7, "server": "no"}]}})",
        R"({"catture": {"finestre": [{"finestra": 7, "png": "manca.png"}]}})",
    };
    for (const char* json : errati) {
        try {
            leggi(json);
            ADD_FAILURE() << json;
        } catch (const ErroreNativo& e) {
            EXPECT_NE(std::string(e.what()).find("Lo scenario non è valido"), std::string::npos) << e.what();
        }
    }
}

TEST(ScenarioCatture, FigurePng) {
    CartellaTemporanea cartella;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 6, 4);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 0, 0, 1, 0.5);
    cairo_rectangle(cr, 3, 0, 3, 4);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::filesystem::create_directories(cartella.percorso() / "figure");
    ASSERT_EQ(cairo_surface_write_to_png(s, (cartella / "figure/f.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);

    const Modello m =
        leggi(R"({"catture": {"finestre": [{"finestra": 7, "png": "figure/f.png"}]}})", cartella.percorso().string());
    const Immagine i = simulata::disegnaFigura(m.catture.finestre[0].figura, 100, 100, 7);
    EXPECT_EQ(i.larghezza, 6);
    EXPECT_EQ(i.altezza, 4);
    EXPECT_EQ(pixelDi(i, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixelDi(i, 4, 2) >> 24, 0x80u);
    EXPECT_EQ(pixelDi(i, 4, 2) & 0xFF, 0x80u);
}

TEST(ScenarioCatture, Motivi) {
    simulata::Figura f;
    f.motivo = Motivo::scacchi;
    f.colore = 0xFFFFFFFF;
    f.inchiostro = 0x000000FF;
    f.lato = 2;
    const Immagine s = simulata::disegnaFigura(f, 8, 8, 0);
    EXPECT_EQ(pixelDi(s, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pixelDi(s, 2, 0), 0xFF000000u);
    EXPECT_EQ(pixelDi(s, 2, 2), 0xFFFFFFFFu);

    f.motivo = Motivo::tinta;
    f.colore = 0xFF000080;
    EXPECT_EQ(pixelDi(simulata::disegnaFigura(f, 2, 2, 0), 1, 1), 0x80800000u);

    f.motivo = Motivo::testo;
    f.colore = 0xFFFFFFFF;
    const Immagine t = simulata::disegnaFigura(f, 300, 200, 0);
    int inchiostro = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) inchiostro += pixelDi(t, x, y) == 0xFF000000u;
    EXPECT_GT(inchiostro, 300 * 200 / 40);
    EXPECT_LT(inchiostro, 300 * 200 / 3);
}

// Without an entry a window still has a picture: its bounds' size, in a tint of its own.
TEST(ScenarioCatture, FiguraPredefinita) {
    Modello m;
    m.finestre.elenco->push_back(
        Valore{{"kCGWindowNumber", 4}, {"kCGWindowBounds", {{"X", 0}, {"Y", 0}, {"Width", 120.6}, {"Height", 80.4}}}});
    m.finestre.elenco->push_back(
        Valore{{"kCGWindowNumber", 5}, {"kCGWindowBounds", {{"X", 0}, {"Y", 0}, {"Width", 10}, {"Height", 10}}}});
    simulata::Desktop d(std::move(m));
    const auto quattro = d.immagineFinestra(4);
    ASSERT_TRUE(quattro);
    EXPECT_EQ(quattro->larghezza, 121);
    EXPECT_EQ(quattro->altezza, 80);
    ASSERT_TRUE(d.immagineFinestra(5));
    EXPECT_NE(pixelDi(*quattro, 0, 0), pixelDi(*d.immagineFinestra(5), 0, 0));
    EXPECT_FALSE(d.immagineFinestra(6));
}

}  // namespace
}  // namespace controllo::prova
