#include "capture/jpeg.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/errore.h"
#include "capture/riduzione.h"
#include "capture/tela.h"

namespace controllo {

namespace {

constexpr double latoScatola = 1440;
constexpr double altezzaScatola = 1200;

struct Colore {
    double r, g, b, a;
};
constexpr Colore bianco{1, 1, 1, 0.95};
constexpr Colore rosa{255 / 255.0, 45 / 255.0, 85 / 255.0, 1};

struct Anello {
    Punto centro;  // canvas pixels, y down
    double raggio;
    double alone;  // line width of the white halo
    double linea;  // line width of the pink ring
};

Anello anelloPer(Punto segno, double larghezza, double altezza) {
    const double cx = (segno.x * larghezza) / 1000;
    const double cyDalBasso = (1 - segno.y / 1000) * altezza;
    const double r = std::max(0.025 * std::min(altezza, larghezza), 12.0);
    return {{cx, altezza - cyDalBasso}, r, std::max(0.45 * r, 7.0), std::max(0.22 * r, 3.0)};
}

// A ring wholly outside the canvas draws nothing; skipping it also keeps far-off or
// non-finite centres away from cairo's fixed-point coordinates.
bool tocca(const Anello& a, double larghezza, double altezza) {
    const double e = a.raggio + a.alone / 2 + 1;
    return a.centro.x + e > 0 && a.centro.x - e < larghezza && a.centro.y + e > 0 && a.centro.y - e < altezza;
}

void traccia(cairo_t* cr, double larghezza, Colore c) {
    cairo_set_line_width(cr, larghezza);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_stroke_preserve(cr);
}

void disegnaAnello(cairo_t* cr, const Anello& a) {
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_new_path(cr);
    cairo_arc(cr, a.centro.x, a.centro.y, a.raggio, 0, 2 * std::numbers::pi);
    traccia(cr, a.alone, bianco);
    traccia(cr, a.linea, rosa);
    cairo_new_path(cr);
}

// The rows [da, a) of the canvas the ring can touch, halo and antialiasing included.
std::pair<int, int> righeDi(const Anello& a, int altezza) {
    const double e = a.raggio + a.alone / 2 + 1;
    const auto riga = [altezza](double y) { return static_cast<int>(std::clamp(y, 0.0, double(altezza))); };
    return {riga(std::floor(a.centro.y - e)), riga(std::ceil(a.centro.y + e))};
}

// Drawing is held to the ring's rows, so that the rows below may still be in the making.
void disegnaSegno(const Immagine& tela, const Anello& anello) {
    const auto [da, a] = righeDi(anello, tela.altezza);
    Superficie superficie = superficieDi(tela);
    {
        Pennello cr(cairo_create(superficie.get()));
        cairo_rectangle(cr.get(), 0, da, tela.larghezza, a - da);
        cairo_clip(cr.get());
        disegnaAnello(cr.get(), anello);
    }
    cairo_surface_flush(superficie.get());
}

std::optional<Anello> anelloSulla(const Immagine& tela, std::optional<Punto> segno) {
    if (!segno) return std::nullopt;
    const Anello anello = anelloPer(*segno, tela.larghezza, tela.altezza);
    if (!tocca(anello, tela.larghezza, tela.altezza)) return std::nullopt;
    return anello;
}

Codificatore codificatoreDi(BancoCattura& banco) {
    return [&banco](const Immagine& tela, int qualita) { return banco.codificaABande(tela, qualita); };
}

// The first encoding reads the rows while they are being reduced, the ring drawn as soon as
// its rows are there; the canvas is whole afterwards for the lower qualities of the ladder.
Jpeg riduciECodifica(const Immagine& immagine, std::optional<Punto> segno, const Immagine& tela,
                     BancoCattura& banco) {
    const std::optional<Anello> anello = anelloSulla(tela, segno);
    // Plain variables, not a structured binding: clang before 16 cannot capture one in a lambda.
    const auto righeAnello = anello ? righeDi(*anello, tela.altezza) : std::pair{tela.altezza, 0};
    const int daAnello = righeAnello.first, aAnello = righeAnello.second;
    RiduzioneAnticipata riduzione(immagine, tela, banco.lavoro());
    bool disegnato = !anello;
    const auto pronte = [&](int righe) {
        if (!disegnato && righe > daAnello) {
            riduzione.attendi(aAnello);
            disegnaSegno(tela, *anello);
            disegnato = true;
        }
        riduzione.attendi(righe);
    };
    bool prima = true;
    return codificaEntroLimite(tela, [&](const Immagine& t, int qualita) {
        if (!std::exchange(prima, false)) return banco.codifica(t, qualita);
        auto dati = banco.codificaARighe(t, qualita, pronte);
        pronte(t.altezza);
        return dati;
    });
}

}  // namespace

std::pair<int, int> dimensioneUscita(int larghezza, int altezza) {
    const double w0 = larghezza;
    const double h0 = altezza;
    const double s = std::min(altezzaScatola / h0, std::min(latoScatola / w0, 1.0));
    return {latoPixel(w0 * s), latoPixel(h0 * s)};
}

Immagine telaJpeg(const Immagine& immagine, std::optional<Punto> segno, BancoCattura& banco) {
    const auto [larghezza, altezza] = dimensioneUscita(immagine.larghezza, immagine.altezza);
    const bool stessa = larghezza == immagine.larghezza && altezza == immagine.altezza;
    if (stessa && !segno) return immagine;
    auto tela = banco.tela(larghezza, altezza);
    if (!tela) throw Errore{"schermo", "Non riesco a preparare la schermata."};
    auto* pixel = const_cast<std::uint8_t*>(tela->pixel.get());
    if (stessa)
        copia(immagine, pixel, tela->passo);
    else
        riduci(immagine, pixel, tela->passo, larghezza, altezza, banco.lavoro());
    if (const auto anello = anelloSulla(*tela, segno)) disegnaSegno(*tela, *anello);
    return *tela;
}

Immagine telaJpeg(const Immagine& immagine, std::optional<Punto> segno) {
    BancoCattura banco;
    return telaJpeg(immagine, segno, banco);
}

Jpeg codificaEntroLimite(const Immagine& tela, const Codificatore& codifica) {
    for (const int qualita : qualitaJpeg) {
        auto dati = codifica(tela, qualita);
        if (dati && dati->size() <= limiteJpeg) return Jpeg{std::move(*dati), tela.larghezza, tela.altezza};
    }
    throw Errore{"schermo", "La schermata è troppo grande da inviare: riduci la finestra e riprova."};
}

Jpeg jpeg(const Immagine& immagine, std::optional<Punto> segno, const Codificatore& codifica) {
    BancoCattura banco;
    return codificaEntroLimite(telaJpeg(immagine, segno, banco), codifica);
}

Jpeg jpeg(const Immagine& immagine, std::optional<Punto> segno, BancoCattura& banco) {
    const auto [larghezza, altezza] = dimensioneUscita(immagine.larghezza, immagine.altezza);
    if (larghezza == immagine.larghezza && altezza == immagine.altezza)
        return codificaEntroLimite(telaJpeg(immagine, segno, banco), codificatoreDi(banco));
    const auto tela = banco.tela(larghezza, altezza);
    if (!tela) throw Errore{"schermo", "Non riesco a preparare la schermata."};
    return riduciECodifica(immagine, segno, *tela, banco);
}

std::optional<BytesJpeg> codificaTurboJpeg(const Immagine& tela, int qualita) {
    BancoCattura banco;
    return banco.codifica(tela, qualita);
}

}  // namespace controllo
