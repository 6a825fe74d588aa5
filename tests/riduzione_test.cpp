#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "capture/banco.h"
#include "capture/jpeg.h"
#include "capture/riduzione.h"
#include "cattura_supporto.h"

namespace controllo::prova {
namespace {

// Premultiplied pixels of random colour and alpha, each colour at most its alpha.
Immagine casuale(int larghezza, int altezza, std::uint32_t seme) {
    Immagine i = tinta(larghezza, altezza, 0);
    auto* p = const_cast<std::uint8_t*>(i.pixel.get());
    std::mt19937 caso(seme);
    for (int k = 0; k < larghezza * altezza; ++k) {
        const int a = caso() % 256;
        for (int c = 0; c < 3; ++c) p[4 * k + c] = static_cast<std::uint8_t>(a ? caso() % (a + 1) : 0);
        p[4 * k + 3] = static_cast<std::uint8_t>(a);
    }
    return i;
}

double dentro(double da, double a, int pixel) {
    return std::max(0.0, std::min(a, pixel + 1.0) - std::max(da, double(pixel)));
}

// The mean of the area each output pixel covers, straight from the definition.
std::vector<double> mediaDiArea(const Immagine& s, int larghezza, int altezza) {
    const double sx = double(s.larghezza) / larghezza, sy = double(s.altezza) / altezza;
    std::vector<double> esito(std::size_t(larghezza) * altezza * 4);
    for (int y = 0; y < altezza; ++y)
        for (int x = 0; x < larghezza; ++x)
            for (int j = int(y * sy); j < std::min(s.altezza, int(std::ceil((y + 1) * sy))); ++j)
                for (int i = int(x * sx); i < std::min(s.larghezza, int(std::ceil((x + 1) * sx))); ++i) {
                    const double peso = dentro(x * sx, (x + 1) * sx, i) * dentro(y * sy, (y + 1) * sy, j) / (sx * sy);
                    for (int c = 0; c < 4; ++c)
                        esito[(std::size_t(y) * larghezza + x) * 4 + c] +=
                            peso * s.pixel.get()[j * s.passo + 4 * i + c];
                }
    return esito;
}

std::vector<std::uint8_t> ridotta(const Immagine& s, int larghezza, int altezza) {
    std::vector<std::uint8_t> uscita(std::size_t(larghezza) * altezza * 4);
    LavoroRiduzione lavoro;
    riduci(s, uscita.data(), larghezza * 4, larghezza, altezza, lavoro);
    return uscita;
}

struct Caso {
    int w0, h0, w, h;
};

// Every output byte is the exact mean rounded one way or the other.
// Factors 1, 1/2, 3/4, 2/3 and 0.45, odd sizes, unequal factors and a single pixel.
TEST(Riduzione, LaMediaDiOgniAreaConIBordiFrazionari) {
    const Caso casi[] = {{7, 5, 7, 5},  {8, 6, 4, 3},  {12, 8, 9, 6}, {9, 12, 6, 8},  {20, 11, 9, 5},
                         {13, 7, 5, 3}, {17, 1, 4, 1}, {1, 9, 1, 2},  {31, 29, 1, 1}, {10, 10, 7, 3}};
    for (const auto& c : casi) {
        SCOPED_TRACE(::testing::Message() << c.w0 << "x" << c.h0 << " -> " << c.w << "x" << c.h);
        const Immagine s = casuale(c.w0, c.h0, static_cast<std::uint32_t>(c.w0 * 100 + c.h));
        const auto atteso = mediaDiArea(s, c.w, c.h);
        const auto avuto = ridotta(s, c.w, c.h);
        for (std::size_t k = 0; k < avuto.size(); ++k) ASSERT_LT(std::abs(avuto[k] - atteso[k]), 1.0) << "byte " << k;
        for (std::size_t k = 0; k < avuto.size(); k += 4)
            for (int ch = 0; ch < 3; ++ch) ASSERT_LE(avuto[k + ch], avuto[k + 3]) << "premultiplied, byte " << k;
    }
}

TEST(Riduzione, AScalaUnoLaFiguraResta) {
    const Immagine s = casuale(13, 9, 3);
    const auto avuto = ridotta(s, 13, 9);
    EXPECT_EQ(0, std::memcmp(avuto.data(), s.pixel.get(), avuto.size()));
}

// An X server's opaque pixels carry anything in their fourth byte.
TEST(Riduzione, UnaFiguraOpacaRestaOpaca) {
    Immagine s = casuale(9, 6, 5);
    s.alfa = false;
    const auto atteso = mediaDiArea(s, 4, 4);
    const auto avuto = ridotta(s, 4, 4);
    for (std::size_t k = 0; k < avuto.size(); ++k) {
        if (k % 4 == 3)
            EXPECT_EQ(avuto[k], 255);
        else
            EXPECT_LT(std::abs(avuto[k] - atteso[k]), 1.0) << "byte " << k;
    }
}

double psnr(const Decodificata& d, const std::vector<double>& riferimento) {
    double errore = 0;
    for (int y = 0; y < d.altezza; ++y)
        for (int x = 0; x < d.larghezza; ++x) {
            const Rgb p = d.pixel(x, y);
            const double* r = &riferimento[(std::size_t(y) * d.larghezza + x) * 4];
            errore += std::pow(p.b - std::round(r[0]), 2) + std::pow(p.g - std::round(r[1]), 2) +
                      std::pow(p.r - std::round(r[2]), 2);
        }
    return 10 * std::log10(255.0 * 255.0 / (errore / (3.0 * d.larghezza * d.altezza)));
}

// Text at fractional factors keeps its detail through the JPEG step.
TEST(Riduzione, IlTestoRestaFedeleDopoIlJpeg) {
    const Caso casi[] = {{2160, 1350, 1440, 900}, {1920, 1200, 1440, 900}, {3200, 2000, 1440, 900}};
    for (const auto& c : casi) {
        simulata::Figura f;
        f.motivo = simulata::Motivo::testo;
        f.colore = 0xFBFAF6FF;
        f.inchiostro = 0x2A2A2AFF;
        const Immagine pagina = simulata::disegnaFigura(f, c.w0, c.h0, 7);
        const Jpeg j = jpeg(pagina, std::nullopt);
        ASSERT_EQ(j.larghezza, c.w);
        ASSERT_EQ(j.altezza, c.h);
        EXPECT_GE(psnr(*decodifica(j.dati), mediaDiArea(pagina, c.w, c.h)), 30.0) << c.w0 << "x" << c.h0;
    }
}

struct CasoRighe {
    int w0, h0;
    std::optional<Punto> segno;
};

// A reduced picture is encoded while helper threads make its rows, the ring drawn in between:
// the bytes are those of the whole canvas reduced, ringed and then given to TurboJPEG.
// Rings at the edges and off the picture, heights that are no multiple of 16, one row.
TEST(Riduzione, CodificataMentreSiRiduceComeDaFerma) {
    const CasoRighe casi[] = {{2160, 1350, std::nullopt},     {3200, 2000, Punto{500, 500}},
                              {1920, 1200, Punto{0, 0}},      {2880, 1800, Punto{1000, 1000}},
                              {1443, 37, Punto{500, 500}},    {2000, 1203, Punto{300, 990}},
                              {1500, 3000, Punto{500, 1500}}, {5000, 2, Punto{10, 500}}};
    for (const auto& c : casi) {
        SCOPED_TRACE(::testing::Message() << c.w0 << "x" << c.h0 << (c.segno ? " con segno" : ""));
        simulata::Figura f;
        f.motivo = simulata::Motivo::testo;
        f.colore = 0xFBFAF6FF;
        f.inchiostro = 0x2A2A2AFF;
        const Immagine pagina = simulata::disegnaFigura(f, c.w0, c.h0, 7);
        BancoCattura fermo, mobile;
        const auto atteso = fermo.codifica(telaJpeg(pagina, c.segno, fermo), qualitaJpeg[0]);
        ASSERT_TRUE(atteso);
        const Jpeg j = jpeg(pagina, c.segno, mobile);
        EXPECT_TRUE(j.dati == *atteso) << j.dati.size() << " bytes, " << atteso->size() << " expected";
    }
}

}  // namespace
}  // namespace controllo::prova
