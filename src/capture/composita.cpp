#include "capture/composita.h"

#include <cmath>

#include "capture/singola.h"
#include "capture/tela.h"
#include "protocol/errore.h"

namespace controllo {

namespace {

double minX(const Rettangolo& r) { return std::min(r.x, r.x + r.larghezza); }
double minY(const Rettangolo& r) { return std::min(r.y, r.y + r.altezza); }

// The window's place on the canvas, y down. The canvas may be a fraction of a pixel
// shorter or taller than the area; windows keep their distance from its bottom edge.
Rettangolo destinazione(const Rettangolo& finestra, const Rettangolo& area, int altezzaTela) {
    const double w = std::abs(finestra.larghezza);
    const double h = std::abs(finestra.altezza);
    const double dalBasso = std::abs(area.altezza) - (minY(finestra) + h - minY(area));
    return {minX(finestra) - minX(area), altezzaTela - (dalBasso + h), w, h};
}

void disegnaIn(cairo_t* cr, const Immagine& immagine, const Rettangolo& dove) {
    Superficie sorgente = superficieDi(immagine);
    cairo_save(cr);
    cairo_translate(cr, dove.x, dove.y);
    cairo_scale(cr, dove.larghezza / immagine.larghezza, dove.altezza / immagine.altezza);
    cairo_set_source_surface(cr, sorgente.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, immagine.larghezza, immagine.altezza);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

Immagine composita(Piattaforma& piattaforma, const std::vector<FinestraGrezza>& elementi, const Rettangolo& area) {
    if (elementi.size() == 1) return catturaSingola(piattaforma, elementi.front());
    const int altezza = latoPixel(std::abs(area.altezza));
    Superficie tela = nuovaTela(latoPixel(std::abs(area.larghezza)), altezza);
    if (!tela) throw Errore{"schermo", "Non riesco a comporre la schermata delle finestre."};
    const bool screenCaptureKit = piattaforma.versioneAlmeno(14, 0, 0);
    {
        Pennello cr(cairo_create(tela.get()));
        for (auto f = elementi.rbegin(); f != elementi.rend(); ++f) {
            const Immagine immagine = catturaSingola(piattaforma, *f, screenCaptureKit);
            if (cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS)
                disegnaIn(cr.get(), immagine, destinazione(f->bounds, area, altezza));
        }
    }
    if (cairo_surface_status(tela.get()) != CAIRO_STATUS_SUCCESS)
        throw Errore{"schermo", "La schermata composta non è disponibile."};
    return immagineDi(std::move(tela));
}

}  // namespace controllo
