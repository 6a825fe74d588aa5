#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "base/errore.h"
#include "capture/banco.h"
#include "capture/base64.h"
#include "capture/jpeg.h"
#include "cattura_supporto.h"

namespace controllo::prova {
namespace {

constexpr std::uint32_t blu = 0x1E3C78FF;
const Rgb bluRgb = rgbDi(blu);

// The pink of the ring (255, 45, 85) as JPEG leaves it on a thin line next to white.
bool rosato(Rgb c) { return c.r > 170 && c.g < 110 && c.b < 150 && c.r - c.g > 100; }

Decodificata codificaEDecodifica(const Immagine& immagine, std::optional<Punto> segno = {}) {
    const Jpeg j = jpeg(immagine, segno);
    auto d = decodifica(j.dati);
    EXPECT_TRUE(d.has_value());
    EXPECT_EQ(d->larghezza, j.larghezza);
    EXPECT_EQ(d->altezza, j.altezza);
    return *d;
}

struct CasoDimensione {
    int w0, h0, w, h;
};

TEST(Jpeg, DimensioneDiUscita) {
    const CasoDimensione casi[] = {
        {2880, 1800, 1440, 900},  {1000, 3000, 400, 1200}, {1441, 100, 1440, 100}, {1200, 800, 1200, 800}, {1, 1, 1, 1},
        {1440, 1200, 1440, 1200}, {5000, 2, 1440, 1},
    };
    for (const auto& c : casi) {
        const auto d = codificaEDecodifica(tinta(c.w0, c.h0, blu));
        EXPECT_EQ(d.larghezza, c.w) << c.w0 << "x" << c.h0;
        EXPECT_EQ(d.altezza, c.h) << c.w0 << "x" << c.h0;
        EXPECT_TRUE(vicino(d.pixel(c.w / 2, c.h / 2), bluRgb)) << c.w0 << "x" << c.h0;
    }
}

// One dark line every four columns: a box filter gives three quarters white, while
// point or bilinear sampling at a quarter of the size would hit or miss the lines.
TEST(Jpeg, RiduzioneMediaIPixel) {
    simulata::Figura f;
    f.colore = 0xFFFFFFFF;
    Immagine righe = simulata::disegnaFigura(f, 5760, 40, 0);
    auto* p = const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(righe.pixel.get()));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 5760; x += 4) p[y * 5760 + x] = 0xFF000000;
    const auto d = codificaEDecodifica(righe);
    ASSERT_EQ(d.larghezza, 1440);
    ASSERT_EQ(d.altezza, 10);
    for (int x = 100; x < 110; ++x) EXPECT_TRUE(vicino(d.pixel(x, 5), {191, 191, 191}, 16)) << x << d.pixel(x, 5);
}

// The gap a transparent canvas leaves between windows, and a window at half opacity.
TEST(Jpeg, LaTrasparenzaDiventaNero) {
    simulata::Figura f;
    f.colore = 0x00000000;
    Immagine immagine = simulata::disegnaFigura(f, 64, 32, 0);
    auto* p = const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(immagine.pixel.get()));
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x) p[y * 64 + x] = 0x80800000;  // red at alpha 0.5, premultiplied
    const auto d = codificaEDecodifica(immagine);
    EXPECT_TRUE(vicino(d.pixel(8, 16), {0, 0, 0})) << d.pixel(8, 16);
    EXPECT_TRUE(vicino(d.pixel(56, 16), {128, 0, 0})) << d.pixel(56, 16);
}

TEST(Jpeg, UnaImmagineOpacaSenzaAlfaIgnoraIlQuartoByte) {
    Immagine immagine = tinta(16, 16, 0x336699FF);
    auto* p = const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(immagine.pixel.get()));
    for (int i = 0; i < 256; ++i) p[i] = 0x00336699;  // padding byte zero, as an X server leaves it
    immagine.alfa = false;
    const auto d = codificaEDecodifica(immagine);
    EXPECT_TRUE(vicino(d.pixel(8, 8), {0x33, 0x66, 0x99})) << d.pixel(8, 8);
}

// Distances from the ring's centre: the pink line runs 20.0 to 25.0 pixels out, the
// white halo 17.4 to 27.6.
struct Anello {
    Decodificata d;
    double cx, cy;  // centre, pixels from the top-left

    Rgb a(double distanza, int dx, int dy) const {
        return d.pixel(static_cast<int>(std::floor(cx + dx * distanza)),
                       static_cast<int>(std::floor(cy + dy * distanza)));
    }
};

void verificaAnello(const Anello& a, double raggio) {
    const int direzioni[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& [dx, dy] : direzioni) {
        SCOPED_TRACE(::testing::Message() << "direction " << dx << "," << dy);
        EXPECT_TRUE(vicino(a.a(0, dx, dy), bluRgb)) << a.a(0, dx, dy);
        EXPECT_TRUE(vicino(a.a(raggio - 8, dx, dy), bluRgb, 20)) << a.a(raggio - 8, dx, dy);
        EXPECT_TRUE(rosato(a.a(raggio, dx, dy))) << a.a(raggio, dx, dy);
        const Rgb alone = a.a(raggio + 4, dx, dy);
        EXPECT_GT(alone.r + alone.g + alone.b, 3 * 200) << alone;
        EXPECT_TRUE(vicino(a.a(raggio + 9, dx, dy), bluRgb, 20)) << a.a(raggio + 9, dx, dy);
    }
}

TEST(Jpeg, SegnoAlCentro) {
    verificaAnello({codificaEDecodifica(tinta(1440, 900, blu), Punto{500, 500}), 720, 450}, 22.5);
}

// The ring is drawn on the scaled picture, so its size follows the output.
TEST(Jpeg, SegnoSullaFiguraRidotta) {
    verificaAnello({codificaEDecodifica(tinta(2880, 1800, blu), Punto{500, 500}), 720, 450}, 22.5);
}

TEST(Jpeg, SegnoContatoDallAlto) {
    verificaAnello({codificaEDecodifica(tinta(1440, 900, blu), Punto{250, 100}), 360, 90}, 22.5);
}

TEST(Jpeg, SegnoNellAngoloInAltoASinistra) {
    const auto d = codificaEDecodifica(tinta(1440, 900, blu), Punto{0, 0});
    EXPECT_TRUE(rosato(d.pixel(22, 2))) << d.pixel(22, 2);
    EXPECT_TRUE(rosato(d.pixel(2, 22))) << d.pixel(2, 22);
    EXPECT_TRUE(vicino(d.pixel(2, 2), bluRgb, 20)) << d.pixel(2, 2);
    EXPECT_TRUE(vicino(d.pixel(1437, 897), bluRgb)) << d.pixel(1437, 897);
}

bool tuttaDi(const Decodificata& d, Rgb colore) {
    for (int y = 0; y < d.altezza; ++y)
        for (int x = 0; x < d.larghezza; ++x)
            if (!vicino(d.pixel(x, y), colore)) return false;
    return true;
}

TEST(Jpeg, SegnoFuoriDallaFiguraNonEUnErrore) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Punto fuori[] = {{1500, 500}, {-100, 500}, {500, 1e300}, {inf, 0}, {nan, nan}, {1e12, 500}};
    for (const auto& p : fuori) EXPECT_TRUE(tuttaDi(codificaEDecodifica(tinta(400, 300, blu), p), bluRgb)) << p.x;
    EXPECT_FALSE(tuttaDi(codificaEDecodifica(tinta(400, 300, blu), Punto{1020, 500}), bluRgb));
}

TEST(Jpeg, SenzaSegnoLaFiguraResta) { EXPECT_TRUE(tuttaDi(codificaEDecodifica(tinta(400, 300, blu)), bluRgb)); }

// The smallest ring on a small picture: radius 12, so a point 12 pixels from the centre is pink.
TEST(Jpeg, RaggioMinimo) {
    const auto d = codificaEDecodifica(tinta(200, 100, blu), Punto{500, 500});
    EXPECT_TRUE(rosato(d.pixel(112, 50))) << d.pixel(112, 50);
    EXPECT_TRUE(vicino(d.pixel(100, 50), bluRgb, 20)) << d.pixel(100, 50);
}

// An encoder that answers a given byte count (or nothing) per quality, and notes what it was asked.
struct CodificatoreFinto {
    std::map<int, std::optional<std::size_t>> misure;
    std::vector<int> qualita;

    Codificatore operator()() {
        return [this](const Immagine&, int q) -> std::optional<BytesJpeg> {
            qualita.push_back(q);
            const auto m = misure.at(q);
            if (!m) return std::nullopt;
            return BytesJpeg(*m, 0xAB);
        };
    }
};

struct CasoScala {
    const char* nome;
    std::map<int, std::optional<std::size_t>> misure;
    std::vector<int> chieste;
    std::optional<std::size_t> accettata;  // absent: the "schermo" failure
};

TEST(Jpeg, ScalaDelleQualita) {
    const std::optional<std::size_t> niente;
    const CasoScala casi[] = {
        {"limite esatto", {{84, 3'500'000}}, {84}, 3'500'000},
        {"un byte oltre", {{84, 3'500'001}, {72, 3'500'000}}, {84, 72}, 3'500'000},
        {"niente, poi bene", {{84, niente}, {72, niente}, {60, 1000}}, {84, 72, 60}, 1000},
        {"l'ultima", {{84, 4'000'000}, {72, 3'900'000}, {60, 3'600'000}, {48, 3'500'000}}, {84, 72, 60, 48}, 3'500'000},
        {"quattro fallimenti",
         {{84, 3'500'001}, {72, 3'500'001}, {60, niente}, {48, 3'500'001}},
         {84, 72, 60, 48},
         niente},
        {"mai niente", {{84, niente}, {72, niente}, {60, niente}, {48, niente}}, {84, 72, 60, 48}, niente},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        CodificatoreFinto finto{c.misure, {}};
        const Immagine figura = tinta(300, 200, blu);
        if (c.accettata) {
            const Jpeg j = jpeg(figura, std::nullopt, finto());
            EXPECT_EQ(j.dati.size(), *c.accettata);
            EXPECT_EQ(j.larghezza, 300);
            EXPECT_EQ(j.altezza, 200);
        } else {
            try {
                jpeg(figura, std::nullopt, finto());
                ADD_FAILURE() << "no failure";
            } catch (const Errore& e) {
                EXPECT_EQ(e.codice, "schermo");
                EXPECT_EQ(e.messaggio, "La schermata è troppo grande da inviare: riduci la finestra e riprova.");
            }
        }
        EXPECT_EQ(finto.qualita, c.chieste);
    }
}

// The ladder's qualities reach TurboJPEG: lower quality, fewer bytes, on a busy picture.
TEST(Jpeg, LaQualitaArrivaAlCodificatore) {
    simulata::Figura f;
    f.motivo = simulata::Motivo::testo;
    f.colore = 0xFFFFFFFF;
    const Immagine pagina = simulata::disegnaFigura(f, 600, 400, 0);
    std::size_t prima = std::numeric_limits<std::size_t>::max();
    for (const int q : qualitaJpeg) {
        const auto dati = codificaTurboJpeg(pagina, q);
        ASSERT_TRUE(dati);
        EXPECT_LT(dati->size(), prima) << q;
        prima = dati->size();
    }
}

// Bands encoded at once decode to the very pixels of the whole canvas encoded in one go, at
// heights that split evenly into MCU rows and at heights that do not.
TEST(Jpeg, LeBandeDannoIPixelDellaTelaIntera) {
    simulata::Figura f;
    f.motivo = simulata::Motivo::testo;
    f.colore = 0xFBFAF6FF;
    f.inchiostro = 0x2A2A2AFF;
    for (const auto& [w, h] : {std::pair{1440, 900}, {1441, 1199}, {1000, 600}, {333, 130}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Immagine pagina = simulata::disegnaFigura(f, w, h, 7);
        BancoCattura banco;
        const auto intera = banco.codifica(pagina, qualitaJpeg[0]);
        const auto bande = banco.codificaABande(pagina, qualitaJpeg[0]);
        ASSERT_TRUE(intera && bande);
        const auto a = decodifica(*intera), b = decodifica(*bande);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(b->larghezza, w);
        EXPECT_EQ(b->altezza, h);
        EXPECT_TRUE(a->rgb == b->rgb);
    }
}

TEST(Base64, Vettori) {
    const std::pair<std::string, std::string> casi[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF", "+/8="},
        {std::string("\x00\x10\x83", 3), "ABCD"},
    };
    for (const auto& [dati, atteso] : casi)
        EXPECT_EQ(base64(std::vector<std::uint8_t>(dati.begin(), dati.end())), atteso);
}

}  // namespace
}  // namespace controllo::prova
