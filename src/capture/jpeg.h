#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "capture/banco.h"
#include "platform/piattaforma.h"

namespace controllo {

struct Jpeg {
    std::vector<std::uint8_t> dati;
    std::int64_t larghezza = 0;
    std::int64_t altezza = 0;
};

// Encodes a canvas at a JPEG quality from 1 to 100; nothing when the encoder fails.
using Codificatore = std::function<std::optional<BytesJpeg>(const Immagine& tela, int qualita)>;

constexpr std::size_t limiteJpeg = 3'500'000;
constexpr int qualitaJpeg[] = {84, 72, 60, 48};

// TurboJPEG, 4:2:0. Alpha is dropped from the premultiplied pixels, which flattens the
// canvas onto black: a transparent gap between windows comes out black.
std::optional<BytesJpeg> codificaTurboJpeg(const Immagine& tela, int qualita);

// Fits a picture into 1440 × 1200 pixels, never enlarging it.
std::pair<int, int> dimensioneUscita(int larghezza, int altezza);

// The picture reduced by area averaging onto a canvas of the output size, with the marker
// ring at `segno` (thousandths of the width from the left and of the height from the top)
// when given. A picture that needs neither comes back as it is.
Immagine telaJpeg(const Immagine& immagine, std::optional<Punto> segno, BancoCattura& banco);
Immagine telaJpeg(const Immagine& immagine, std::optional<Punto> segno);

// The quality ladder: the first encoding within the byte budget.
Jpeg codificaEntroLimite(const Immagine& tela, const Codificatore& codifica);

Jpeg jpeg(const Immagine& immagine, std::optional<Punto> segno, const Codificatore& codifica = codificaTurboJpeg);
Jpeg jpeg(const Immagine& immagine, std::optional<Punto> segno, BancoCattura& banco);

}  // namespace controllo
