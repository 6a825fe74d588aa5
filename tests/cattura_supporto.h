#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/simulata/immagini.h"
#include "supporto.h"

namespace controllo::prova {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A JPEG decoded back to RGB pixels, rows from the top.
struct Decodificata {
    int larghezza = 0;
    int altezza = 0;
    std::vector<std::uint8_t> rgb;

    Rgb pixel(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * larghezza + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

inline std::optional<Decodificata> decodifica(const std::vector<std::uint8_t>& jpeg) {
    tjhandle d = tjInitDecompress();
    Decodificata out;
    int sottocampionamento = 0;
    int spazio = 0;
    if (tjDecompressHeader3(d, jpeg.data(), jpeg.size(), &out.larghezza, &out.altezza, &sottocampionamento, &spazio) !=
        0) {
        tjDestroy(d);
        return std::nullopt;
    }
    out.rgb.resize(static_cast<std::size_t>(out.larghezza) * out.altezza * 3);
    const int esito = tjDecompress2(d, jpeg.data(), jpeg.size(), out.rgb.data(), out.larghezza, 0, out.altezza,
                                    TJPF_RGB, TJFLAG_ACCURATEDCT);
    tjDestroy(d);
    if (esito != 0) return std::nullopt;
    return out;
}

// Within `tolleranza` on every channel: JPEG moves colours a little.
inline bool vicino(Rgb a, Rgb b, int tolleranza = 12) {
    return std::abs(a.r - b.r) <= tolleranza && std::abs(a.g - b.g) <= tolleranza && std::abs(a.b - b.b) <= tolleranza;
}

inline Rgb rgbDi(std::uint32_t rgba) {
    return {static_cast<int>(rgba >> 24), static_cast<int>((rgba >> 16) & 0xFF), static_cast<int>((rgba >> 8) & 0xFF)};
}

// A picture of one colour (0xRRGGBBAA).
inline Immagine tinta(int larghezza, int altezza, std::uint32_t rgba) {
    simulata::Figura f;
    f.colore = rgba;
    return simulata::disegnaFigura(f, larghezza, altezza, 0);
}

// A picture entry of one colour with an explicit pixel size.
inline simulata::CatturaFinestra figuraTinta(std::uint32_t finestra, std::uint32_t rgba,
                                             std::optional<int> larghezza = {}, std::optional<int> altezza = {}) {
    simulata::CatturaFinestra c;
    c.finestra = finestra;
    c.figura.colore = rgba;
    c.figura.larghezza = larghezza;
    c.figura.altezza = altezza;
    return c;
}

}  // namespace controllo::prova
