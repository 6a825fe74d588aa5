#include "capture/composita.h"

#include <cstring>

#include "base/errore.h"
#include "base/geometria.h"
#include "capture/singola.h"
#include "capture/tela.h"

namespace controllo {

namespace {

// The window's place on the canvas, y down. The canvas may be a fraction of a pixel
// shorter or taller than the area; windows keep their distance from its bottom edge.
Rettangolo destinazione(const Rettangolo& bounds, const Rettangolo& area, int altezzaTela) {
    const Rettangolo f = standard(bounds);
    const Rettangolo a = standard(area);
    const double dalBasso = a.altezza - (f.y + f.altezza - a.y);
    return {f.x - a.x, altezzaTela - (dalBasso + f.altezza), f.larghezza, f.altezza};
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

Immagine composita(Piattaforma& piattaforma, const std::vector<FinestraGrezza>& elementi, const Rettangolo& area,
                   BancoCattura& banco) {
    if (elementi.size() == 1) return catturaSingola(piattaforma, elementi.front());
    const int altezzaTela = latoPixel(altezza(area));
    const auto pixel = banco.tela(latoPixel(larghezza(area)), altezzaTela);
    if (!pixel) throw Errore{"schermo", "Non riesco a comporre la schermata delle finestre."};
    std::memset(const_cast<std::uint8_t*>(pixel->pixel.get()), 0, std::size_t(pixel->passo) * pixel->altezza);
    Superficie tela = superficieDi(*pixel);
    const bool screenCaptureKit = piattaforma.versioneAlmeno(14, 0, 0);
    {
        Pennello cr(cairo_create(tela.get()));
        for (auto f = elementi.rbegin(); f != elementi.rend(); ++f) {
            const Immagine immagine = catturaSingola(piattaforma, *f, screenCaptureKit);
            if (cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS)
                disegnaIn(cr.get(), immagine, destinazione(f->bounds, area, altezzaTela));
        }
    }
    if (cairo_surface_status(tela.get()) != CAIRO_STATUS_SUCCESS)
        throw Errore{"schermo", "La schermata composta non è disponibile."};
    cairo_surface_flush(tela.get());
    return *pixel;
}

Immagine composita(Piattaforma& piattaforma, const std::vector<FinestraGrezza>& elementi, const Rettangolo& area) {
    BancoCattura banco;
    return composita(piattaforma, elementi, area, banco);
}

}  // namespace controllo
