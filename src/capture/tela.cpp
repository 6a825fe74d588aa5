#include "capture/tela.h"

#include <algorithm>
#include <cmath>

namespace controllo {

int latoPixel(double punti) {
    const double arrotondato = std::round(punti);
    if (std::isnan(arrotondato)) return 1'000'000'000;
    return static_cast<int>(std::clamp(arrotondato, 1.0, 1e9));
}

Superficie superficieDi(const Immagine& immagine) {
    const auto formato = immagine.alfa ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    auto* pixel = const_cast<unsigned char*>(immagine.pixel.get());
    return Superficie(
        cairo_image_surface_create_for_data(pixel, formato, immagine.larghezza, immagine.altezza, immagine.passo));
}

Superficie nuovaTela(int larghezza, int altezza) {
    Superficie tela(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, larghezza, altezza));
    if (cairo_surface_status(tela.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return tela;
}

Immagine immagineDi(Superficie tela) {
    cairo_surface_flush(tela.get());
    Immagine immagine;
    immagine.larghezza = cairo_image_surface_get_width(tela.get());
    immagine.altezza = cairo_image_surface_get_height(tela.get());
    immagine.passo = cairo_image_surface_get_stride(tela.get());
    immagine.alfa = cairo_image_surface_get_format(tela.get()) != CAIRO_FORMAT_RGB24;
    cairo_surface_t* s = tela.release();
    immagine.pixel = std::shared_ptr<const std::uint8_t>(cairo_image_surface_get_data(s),
                                                         [s](const std::uint8_t*) { cairo_surface_destroy(s); });
    return immagine;
}

}  // namespace controllo
