#include <gtest/gtest.h>

#include <functional>

#include "base/errore.h"
#include "capture/composita.h"
#include "capture/jpeg.h"
#include "capture/singola.h"
#include "cattura_supporto.h"
#include "finestre_supporto.h"
#include "inventory/finestre.h"

namespace controllo::prova {
namespace {

using simulata::Catture;
using simulata::EsitoScreenCaptureKit;

constexpr std::uint32_t rosso = 0xC81E1EFF;
constexpr std::uint32_t blu = 0x1E3C78FF;
constexpr std::uint32_t verde = 0x28A03CFF;

const char* const messaggioServer =
    "Non riesco a fotografare una finestra del programma: controlla il permesso Registrazione schermo.";
const char* const messaggioProporzioni =
    "La schermata non ha le proporzioni della finestra: non la uso per calcolare i clic.";

std::uint32_t primoPixel(const Immagine& i) { return *reinterpret_cast<const std::uint32_t*>(i.pixel.get()); }
std::uint32_t argb(std::uint32_t rgba) { return (rgba << 24) | (rgba >> 8); }

FinestraGrezza grezza(std::uint32_t id, Rettangolo bounds) { return FinestraGrezza{id, 10, bounds, Valore::object()}; }

std::optional<Errore> erroreDi(const std::function<void()>& azione) {
    try {
        azione();
    } catch (const Errore& e) {
        return e;
    }
    return std::nullopt;
}

struct CasoProporzione {
    Rettangolo bounds;
    int w, h;
    bool accettata;
};

TEST(ImmagineCoerente, Tolleranza) {
    const CasoProporzione casi[] = {
        {{0, 0, 100, 100}, 103, 100, true},    {{0, 0, 100, 100}, 97, 100, true},
        {{0, 0, 100, 100}, 104, 100, false},   {{0, 0, 1000, 1000}, 1031, 1000, false},
        {{0, 0, 200, 100}, 206, 100, true},    {{0, 0, 100, 200}, 103, 200, true},
        {{0, 0, 1440, 900}, 2880, 1800, true}, {{5, 5, 800.5, 600.4}, 801, 600, true},
        {{100, 0, -100, 100}, 100, 100, true}, {{0, 0, 0, 100}, 1, 100, false},
        {{0, 0, 100, 0}, 100, 1, false},       {{0, 0, 0, 0}, 1, 1, false},
    };
    for (const auto& c : casi) {
        const Immagine i = tinta(c.w, c.h, blu);
        const auto e = erroreDi([&] { EXPECT_EQ(immagineCoerente(i, c.bounds).pixel, i.pixel); });
        EXPECT_EQ(!e, c.accettata) << c.bounds.larghezza << "x" << c.bounds.altezza << " " << c.w << "x" << c.h;
        if (e) {
            EXPECT_EQ(e->codice, "coordinate");
            EXPECT_EQ(e->messaggio, messaggioProporzioni);
        }
    }
}

// Window 7 of pid 10 at 200 × 100. The window server's picture is red, the capture
// service's own is blue unless a case changes it.
struct CasoSingola {
    const char* nome;
    std::function<void(Catture&)> prepara;
    std::optional<std::uint32_t> colore;  // the picture returned; absent: the failure below
    const char* codice;
    const char* messaggio;
    int contenuti, screenCaptureKit, server;  // requests made to each service
    Rettangolo bounds = {0, 0, 200, 100};
};

simulata::CatturaFinestra& voce7(Catture& c) { return c.finestre.front(); }

const CasoSingola casiSingola[] = {
    {"sotto14",
     [](Catture& c) {
         c.versione = {13, 6, 0};
     },
     rosso, "", "", 0, 0, 1},
    {"da14", [](Catture&) {}, blu, "", "", 1, 1, 0},
    {"esclusa", [](Catture& c) { voce7(c).screenCaptureKit = EsitoScreenCaptureKit::esclusa; }, rosso, "", "", 1, 0, 1},
    {"esclusaSenzaServer",
     [](Catture& c) {
         voce7(c).screenCaptureKit = EsitoScreenCaptureKit::esclusa;
         voce7(c).server = false;
     },
     {},
     "schermo",
     messaggioServer,
     1,
     0,
     1},
    {"erroreContenuto", [](Catture& c) { c.erroreContenuto = "Il servizio non risponde."; }, rosso, "", "", 1, 0, 1},
    {"senzaContenuto", [](Catture& c) { c.senzaContenuto = true; }, rosso, "", "", 1, 0, 1},
    {"erroreCattura",
     [](Catture& c) {
         voce7(c).screenCaptureKit = EsitoScreenCaptureKit::errore;
         voce7(c).erroreScreenCaptureKit = "Flusso interrotto.";
     },
     rosso, "", "", 1, 1, 1},
    {"niente", [](Catture& c) { voce7(c).screenCaptureKit = EsitoScreenCaptureKit::niente; }, rosso, "", "", 1, 1, 1},
    {"storta",
     [](Catture& c) { voce7(c).figuraScreenCaptureKit->larghezza = 150; },
     {},
     "coordinate",
     messaggioProporzioni,
     1,
     1,
     0},
    {"stortaDalServer",
     [](Catture& c) {
         c.versione = {13, 0, 0};
         voce7(c).figura.larghezza = 150;
     },
     {},
     "coordinate",
     messaggioProporzioni,
     0,
     0,
     1},
    {"largaZeroDaScreenCaptureKit", [](Catture&) {}, {}, "coordinate", messaggioProporzioni, 1, 1, 0, {0, 0, 0, 100}},
    {"largaZeroDalServer",
     [](Catture& c) {
         c.versione = {12, 0, 0};
     },
     {},
     "coordinate",
     messaggioProporzioni,
     0,
     0,
     1,
     {0, 0, 0, 100}},
};

class Singola : public testing::TestWithParam<CasoSingola> {};

TEST_P(Singola, PercorsoEdEsito) {
    const auto& caso = GetParam();
    Scrivania s;
    s.programma(10);
    s.finestra(7, 10, caso.bounds);
    auto voce = figuraTinta(7, rosso, 200, 100);
    voce.figuraScreenCaptureKit = voce.figura;
    voce.figuraScreenCaptureKit->colore = blu;
    s.modello.catture.finestre.push_back(voce);
    caso.prepara(s.modello.catture);
    Scena scena(s.modello);

    std::optional<Immagine> immagine;
    const auto e = erroreDi([&] { immagine = catturaSingola(scena.desktop, grezza(7, caso.bounds)); });
    if (caso.colore) {
        ASSERT_TRUE(immagine) << e->messaggio;
        EXPECT_EQ(primoPixel(*immagine), argb(*caso.colore));
    } else {
        ASSERT_TRUE(e);
        EXPECT_EQ(e->codice, caso.codice);
        EXPECT_EQ(e->messaggio, caso.messaggio);
    }
    const auto& c = scena.modello().catture;
    EXPECT_EQ(c.richiesteContenuto, caso.contenuti);
    EXPECT_EQ(static_cast<int>(c.richiesteScreenCaptureKit.size()), caso.screenCaptureKit);
    EXPECT_EQ(static_cast<int>(c.richiesteServer.size()), caso.server);
}

INSTANTIATE_TEST_SUITE_P(Casi, Singola, testing::ValuesIn(casiSingola), NomeCaso{});

struct CasoDimensioneRichiesta {
    Rettangolo bounds;
    int w, h;
};

TEST(ScreenCaptureKit, DimensioneRichiestaESenzaCursore) {
    const CasoDimensioneRichiesta casi[] = {
        {{0, 0, 0.4, 0.4}, 1, 1},
        {{0, 0, 100.5, 50.5}, 101, 51},
        {{0, 0, 100.49, 80}, 100, 80},
        {{0, 0, -300, 200}, 300, 200},
    };
    for (const auto& c : casi) {
        Scrivania s;
        s.programma(10);
        s.finestra(7, 10, c.bounds);
        Scena scena(s.modello);
        erroreDi([&] { catturaScreenCaptureKit(scena.desktop, 7, c.bounds); });
        const auto& richieste = scena.modello().catture.richiesteScreenCaptureKit;
        ASSERT_EQ(richieste.size(), 1u);
        EXPECT_EQ(richieste[0].finestra, 7u);
        EXPECT_EQ(richieste[0].configurazione.larghezza, c.w) << c.bounds.larghezza;
        EXPECT_EQ(richieste[0].configurazione.altezza, c.h) << c.bounds.altezza;
        EXPECT_FALSE(richieste[0].configurazione.cursore);
    }
}

struct CasoFallimentoServizio {
    const char* nome;
    std::function<void(Catture&)> prepara;
    const char* codice;  // "" : the service's own error, with `messaggio` as its description
    const char* messaggio;
};

TEST(ScreenCaptureKit, Fallimenti) {
    const CasoFallimentoServizio casi[] = {
        {"esclusa", [](Catture& c) { c.finestre[0].screenCaptureKit = EsitoScreenCaptureKit::esclusa; },
         "finestra_chiusa", "La finestra scelta non è più disponibile per la cattura."},
        {"senzaContenuto", [](Catture& c) { c.senzaContenuto = true; }, "finestra_chiusa",
         "La finestra scelta non è più disponibile per la cattura."},
        {"erroreContenuto", [](Catture& c) { c.erroreContenuto = "Permesso negato."; }, "", "Permesso negato."},
        {"erroreCattura",
         [](Catture& c) {
             c.finestre[0].screenCaptureKit = EsitoScreenCaptureKit::errore;
             c.finestre[0].erroreScreenCaptureKit = "Flusso interrotto.";
         },
         "", "Flusso interrotto."},
        {"niente", [](Catture& c) { c.finestre[0].screenCaptureKit = EsitoScreenCaptureKit::niente; }, "schermo",
         "ScreenCaptureKit non ha restituito la schermata."},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        Scrivania s;
        s.programma(10);
        s.finestra(7, 10, {0, 0, 200, 100});
        s.modello.catture.finestre.push_back(figuraTinta(7, rosso));
        c.prepara(s.modello.catture);
        Scena scena(s.modello);
        try {
            catturaScreenCaptureKit(scena.desktop, 7, {0, 0, 200, 100});
            ADD_FAILURE() << "no failure";
        } catch (const Errore& e) {
            EXPECT_EQ(e.codice, c.codice);
            EXPECT_EQ(e.messaggio, c.messaggio);
        } catch (const ErroreNativo& e) {
            EXPECT_EQ(std::string(c.codice), "");
            EXPECT_EQ(std::string(e.what()), c.messaggio);
        }
    }
}

// Each capture hands over between the caller and two platform threads; many in a row
// must neither hang nor pile up threads.
TEST(ScreenCaptureKit, MolteCattureDiSeguito) {
    Scrivania s;
    s.programma(10);
    s.finestra(7, 10, {0, 0, 40, 30});
    Scena scena(s.modello);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(catturaSingola(scena.desktop, grezza(7, {0, 0, 40, 30})).larghezza, 40);
    EXPECT_EQ(scena.modello().catture.richiesteScreenCaptureKit.size(), 200u);
}

// Compositing, looked at through the JPEG the capture command would send.
struct Composizione {
    Scrivania s;
    std::vector<FinestraGrezza> elementi;

    void finestra(std::uint32_t id, Rettangolo r, std::uint32_t colore, std::optional<int> w = {},
                  std::optional<int> h = {}) {
        s.finestra(id, 10, r);
        s.modello.catture.finestre.push_back(figuraTinta(id, colore, w, h));
        elementi.push_back(grezza(id, r));
    }
};

Decodificata comeJpeg(const Immagine& i) {
    auto d = decodifica(jpeg(i, std::nullopt).dati);
    EXPECT_TRUE(d);
    return *d;
}

TEST(Composita, DavantiSopraDietro) {
    for (const auto versione : {simulata::Versione{14, 2, 0}, simulata::Versione{13, 6, 0}}) {
        Composizione c;
        c.s.programma(10);
        c.finestra(1, {150, 125, 100, 50}, rosso);
        c.finestra(2, {100, 100, 300, 200}, blu);
        c.s.modello.catture.versione = versione;
        Scena scena(c.s.modello);
        const Immagine i = composita(scena.desktop, c.elementi, {100, 100, 300, 200});
        ASSERT_EQ(i.larghezza, 300);
        ASSERT_EQ(i.altezza, 200);
        const auto d = comeJpeg(i);
        EXPECT_TRUE(vicino(d.pixel(100, 50), rgbDi(rosso))) << d.pixel(100, 50);
        EXPECT_TRUE(vicino(d.pixel(10, 10), rgbDi(blu))) << d.pixel(10, 10);
        EXPECT_TRUE(vicino(d.pixel(100, 150), rgbDi(blu))) << d.pixel(100, 150);
        EXPECT_TRUE(vicino(d.pixel(290, 190), rgbDi(blu))) << d.pixel(290, 190);
        const std::vector<std::uint32_t> dalFondo{2, 1};
        const auto& cc = scena.modello().catture;
        if (versione.maggiore >= 14) {
            ASSERT_EQ(cc.richiesteScreenCaptureKit.size(), 2u);
            EXPECT_EQ(cc.richiesteScreenCaptureKit[0].finestra, 2u);
            EXPECT_EQ(cc.richiesteScreenCaptureKit[1].finestra, 1u);
        } else {
            EXPECT_EQ(cc.richiesteServer, dalFondo);
        }
    }
}

// A picture at twice the window's size is drawn into the window's place at one pixel per point.
TEST(Composita, FiguraScalataNelSuoPosto) {
    Composizione c;
    c.s.programma(10);
    c.finestra(1, {0, 0, 50, 50}, verde, 100, 100);
    c.finestra(2, {0, 0, 200, 100}, blu);
    Scena scena(c.s.modello);
    const auto d = comeJpeg(composita(scena.desktop, c.elementi, {0, 0, 200, 100}));
    EXPECT_TRUE(vicino(d.pixel(45, 45), rgbDi(verde))) << d.pixel(45, 45);
    EXPECT_TRUE(vicino(d.pixel(55, 55), rgbDi(blu))) << d.pixel(55, 55);
}

TEST(Composita, VuotoTraDueFinestreENero) {
    Composizione c;
    c.s.programma(10);
    c.finestra(1, {0, 0, 100, 100}, rosso);
    c.finestra(2, {200, 0, 100, 100}, blu);
    Scena scena(c.s.modello);
    const auto d = comeJpeg(composita(scena.desktop, c.elementi, {0, 0, 300, 100}));
    EXPECT_TRUE(vicino(d.pixel(50, 50), rgbDi(rosso))) << d.pixel(50, 50);
    EXPECT_TRUE(vicino(d.pixel(150, 50), {0, 0, 0})) << d.pixel(150, 50);
    EXPECT_TRUE(vicino(d.pixel(250, 50), rgbDi(blu))) << d.pixel(250, 50);
}

TEST(Composita, TelaArrotondata) {
    Composizione c;
    c.s.programma(10);
    c.finestra(1, {400.5, 300.4, 400, 300}, rosso);
    c.finestra(2, {0, 0, 400, 300}, blu);
    Scena scena(c.s.modello);
    const Immagine i = composita(scena.desktop, c.elementi, {0, 0, 800.5, 600.4});
    EXPECT_EQ(i.larghezza, 801);
    EXPECT_EQ(i.altezza, 600);
    const auto d = comeJpeg(i);
    EXPECT_TRUE(vicino(d.pixel(200, 150), rgbDi(blu))) << d.pixel(200, 150);
    EXPECT_TRUE(vicino(d.pixel(600, 450), rgbDi(rosso))) << d.pixel(600, 450);
    EXPECT_TRUE(vicino(d.pixel(600, 150), {0, 0, 0})) << d.pixel(600, 150);
}

TEST(Composita, UnaFinestraDaLaSuaFigura) {
    Composizione c;
    c.s.programma(10);
    c.finestra(1, {10, 10, 51, 50}, rosso, 50, 50);
    Scena scena(c.s.modello);
    const Immagine i = composita(scena.desktop, c.elementi, {10, 10, 51, 50});
    EXPECT_EQ(i.larghezza, 50);
    EXPECT_EQ(i.altezza, 50);
    EXPECT_EQ(i.pixel, scena.modello().catture.fatte.begin()->second.pixel);
}

struct CasoComposizioneFallita {
    const char* nome;
    std::function<void(Catture&)> prepara;
    const char* codice;
    const char* messaggio;
};

TEST(Composita, UnaFinestraFallitaFallisceTutto) {
    const CasoComposizioneFallita casi[] = {
        {"proporzioni", [](Catture& c) { c.finestre[1].figura.larghezza = 150; }, "coordinate", messaggioProporzioni},
        {"proporzioniDavanti", [](Catture& c) { c.finestre[0].figura.altezza = 70; }, "coordinate",
         messaggioProporzioni},
        {"server",
         [](Catture& c) {
             c.versione = {13, 0, 0};
             c.finestre[0].server = false;
         },
         "schermo", messaggioServer},
        {"troppoGrande", [](Catture&) {}, "schermo", "Non riesco a comporre la schermata delle finestre."},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Composizione c;
        c.s.programma(10);
        c.finestra(1, {0, 0, 100, 50}, rosso);
        c.finestra(2, {0, 0, 200, 100}, blu);
        caso.prepara(c.s.modello.catture);
        Scena scena(c.s.modello);
        const Rettangolo area =
            std::string(caso.nome) == "troppoGrande" ? Rettangolo{0, 0, 40000, 100} : Rettangolo{0, 0, 200, 100};
        const auto e = erroreDi([&] { composita(scena.desktop, c.elementi, area); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->codice, caso.codice);
        EXPECT_EQ(e->messaggio, caso.messaggio);
    }
}

}  // namespace
}  // namespace controllo::prova
