#include "capture/base64.h"

namespace controllo {

std::string base64(const std::vector<std::uint8_t>& dati) {
    static constexpr char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string testo((dati.size() + 2) / 3 * 4, '=');
    std::size_t i = 0;
    std::size_t o = 0;
    for (; i + 3 <= dati.size(); i += 3, o += 4) {
        const std::uint32_t n = (dati[i] << 16) | (dati[i + 1] << 8) | dati[i + 2];
        testo[o] = alfabeto[n >> 18];
        testo[o + 1] = alfabeto[(n >> 12) & 63];
        testo[o + 2] = alfabeto[(n >> 6) & 63];
        testo[o + 3] = alfabeto[n & 63];
    }
    if (const std::size_t resto = dati.size() - i; resto > 0) {
        const std::uint32_t n = (dati[i] << 16) | (resto == 2 ? dati[i + 1] << 8 : 0);
        testo[o] = alfabeto[n >> 18];
        testo[o + 1] = alfabeto[(n >> 12) & 63];
        if (resto == 2) testo[o + 2] = alfabeto[(n >> 6) & 63];
    }
    return testo;
}

}  // namespace controllo
