#pragma once

#include <cstdint>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo {

// Rows the scaler works in, kept between calls by whoever calls it often.
struct LavoroRiduzione {
    std::vector<std::vector<float>> righe;  // one per band
};

// Area averaging at any factor: each output pixel is the mean of the source area it covers,
// the source pixels cut by its edges counted by the fraction that lies inside. Averaging
// premultiplied pixels keeps edges against transparency right; an opaque source gives
// opaque pixels.
void riduci(const Immagine& sorgente, std::uint8_t* destinazione, int passo, int larghezza, int altezza,
            LavoroRiduzione& lavoro);

// The rows copied as they are; an opaque source gives opaque pixels.
void copia(const Immagine& sorgente, std::uint8_t* destinazione, int passo);

}  // namespace controllo
