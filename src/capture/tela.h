#pragma once

#include <cairo.h>

#include <memory>

#include "platform/piattaforma.h"

namespace controllo {

struct ChiudiSuperficie {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ChiudiPennello {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Superficie = std::unique_ptr<cairo_surface_t, ChiudiSuperficie>;
using Pennello = std::unique_ptr<cairo_t, ChiudiPennello>;

// Points to pixels at one pixel per point: rounded half away from zero, at least 1. Sizes
// no surface could hold come out too large for cairo, which then refuses the canvas.
int latoPixel(double punti);

// A cairo view of the picture's own pixels, without copying; the picture must outlive it.
Superficie superficieDi(const Immagine& immagine);

// A transparent canvas, or nothing when cairo cannot make one of that size.
Superficie nuovaTela(int larghezza, int altezza);

// The finished canvas as a picture whose pixels keep the surface alive.
Immagine immagineDi(Superficie tela);

}  // namespace controllo
