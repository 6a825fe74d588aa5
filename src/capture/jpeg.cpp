#include "capture/jpeg.h"

#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "base/errore.h"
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
    Punto centro;   // canvas pixels, y down
    double raggio;
    double alone;   // line width of the white halo
    double linea;   // line width of the pink ring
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

// The canvas is born transparent, so painting the picture with SOURCE gives what
// source-over would, without blending.
void disegnaScalata(cairo_t* cr, const Immagine& immagine, int larghezza, int altezza) {
    Superficie sorgente = superficieDi(immagine);
    cairo_save(cr);
    cairo_scale(cr, static_cast<double>(larghezza) / immagine.larghezza,
                static_cast<double>(altezza) / immagine.altezza);
    cairo_set_source_surface(cr, sorgente.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace

std::pair<int, int> dimensioneUscita(int larghezza, int altezza) {
    const double w0 = larghezza;
    const double h0 = altezza;
    const double s = std::min(altezzaScatola / h0, std::min(latoScatola / w0, 1.0));
    return {latoPixel(w0 * s), latoPixel(h0 * s)};
}

Immagine telaJpeg(const Immagine& immagine, std::optional<Punto> segno) {
    const auto [larghezza, altezza] = dimensioneUscita(immagine.larghezza, immagine.altezza);
    Superficie tela = nuovaTela(larghezza, altezza);
    if (!tela) throw Errore{"schermo", "Non riesco a preparare la schermata."};
    {
        Pennello cr(cairo_create(tela.get()));
        disegnaScalata(cr.get(), immagine, larghezza, altezza);
        if (segno) {
            const Anello anello = anelloPer(*segno, larghezza, altezza);
            if (tocca(anello, larghezza, altezza)) disegnaAnello(cr.get(), anello);
        }
    }
    return immagineDi(std::move(tela));
}

Jpeg codificaEntroLimite(const Immagine& tela, const Codificatore& codifica) {
    for (const int qualita : qualitaJpeg) {
        auto dati = codifica(tela, qualita);
        if (dati && dati->size() <= limiteJpeg) return Jpeg{std::move(*dati), tela.larghezza, tela.altezza};
    }
    throw Errore{"schermo", "La schermata è troppo grande da inviare: riduci la finestra e riprova."};
}

Jpeg jpeg(const Immagine& immagine, std::optional<Punto> segno, const Codificatore& codifica) {
    return codificaEntroLimite(telaJpeg(immagine, segno), codifica);
}

std::optional<BytesJpeg> codificaTurboJpeg(const Immagine& tela, int qualita) {
    tjhandle compressore = tjInitCompress();
    if (!compressore) return std::nullopt;
    const int formato = std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;
    unsigned char* uscita = nullptr;
    unsigned long dimensione = 0;
    std::optional<BytesJpeg> dati;
    if (tjCompress2(compressore, tela.pixel.get(), tela.larghezza, tela.passo, tela.altezza, formato, &uscita,
                    &dimensione, TJSAMP_420, qualita, 0) == 0)
        dati.emplace(uscita, uscita + dimensione);
    tjFree(uscita);
    tjDestroy(compressore);
    return dati;
}

}  // namespace controllo
