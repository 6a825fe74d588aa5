#include "base/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace controllo {

namespace {

// Length of the well-formed sequence at i, or 0 with `parziale` set to how many bytes
// form the maximal ill-formed subpart (at least 1).
std::size_t sequenza(std::string_view s, std::size_t i, std::size_t& parziale) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t c = b(i);
    parziale = 1;
    if (c < 0x80) return 1;
    std::size_t lunghezza;
    std::uint8_t minimo = 0x80, massimo = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        lunghezza = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        lunghezza = 3;
        if (c == 0xE0) minimo = 0xA0;
        if (c == 0xED) massimo = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        lunghezza = 4;
        if (c == 0xF0) minimo = 0x90;
        if (c == 0xF4) massimo = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < lunghezza; ++k) {
        if (i + k >= s.size()) return 0;
        const std::uint8_t seguito = b(i + k);
        const bool valido = k == 1 ? (seguito >= minimo && seguito <= massimo) : (seguito >= 0x80 && seguito <= 0xBF);
        if (!valido) return 0;
        parziale = k + 1;
    }
    return lunghezza;
}

std::size_t primoErrore(std::string_view testo) {
    std::size_t i = 0, parziale = 0;
    while (i < testo.size()) {
        // Plain ASCII is by far the common case: skip it eight bytes at a time.
        if (i + 8 <= testo.size()) {
            std::uint64_t otto;
            std::memcpy(&otto, testo.data() + i, 8);
            if ((otto & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t n = sequenza(testo, i, parziale);
        if (n == 0) break;
        i += n;
    }
    return i;
}

}  // namespace

bool utf8Valido(std::string_view testo) { return primoErrore(testo) == testo.size(); }

bool correggiUtf8(std::string& testo) {
    std::size_t i = primoErrore(testo), parziale = 0;
    if (i == testo.size()) return false;
    std::string corretto(testo, 0, i);
    corretto.reserve(testo.size() + 16);
    while (i < testo.size()) {
        const std::size_t n = sequenza(testo, i, parziale);
        if (n == 0) {
            corretto += "\xEF\xBF\xBD";
            i += parziale;
        } else {
            corretto.append(testo, i, n);
            i += n;
        }
    }
    testo = std::move(corretto);
    return true;
}

}  // namespace controllo
