#include "capture/base64.h"

#include <array>

namespace controllo {

namespace {

constexpr char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12 input bits: a picture's worth of Base64 is on the
// path of every capture reply.
constexpr std::array<char, 2 * 4096> coppie = [] {
    std::array<char, 2 * 4096> t{};
    for (int i = 0; i < 4096; ++i) {
        t[2 * i] = alfabeto[i >> 6];
        t[2 * i + 1] = alfabeto[i & 63];
    }
    return t;
}();

}  // namespace

std::string base64(const std::vector<std::uint8_t>& dati) {
    std::string testo((dati.size() + 2) / 3 * 4, '=');
    const std::uint8_t* p = dati.data();
    char* o = testo.data();
    const std::size_t interi = dati.size() / 3;
    for (std::size_t i = 0; i < interi; ++i, p += 3, o += 4) {
        const std::uint32_t n = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        const char* alto = &coppie[2 * (n >> 12)];
        const char* basso = &coppie[2 * (n & 4095)];
        o[0] = alto[0];
        o[1] = alto[1];
        o[2] = basso[0];
        o[3] = basso[1];
    }
    if (const std::size_t resto = dati.size() - interi * 3; resto > 0) {
        const std::uint32_t n = (std::uint32_t{p[0]} << 16) | (resto == 2 ? std::uint32_t{p[1]} << 8 : 0);
        o[0] = alfabeto[n >> 18];
        o[1] = alfabeto[(n >> 12) & 63];
        if (resto == 2) o[2] = alfabeto[(n >> 6) & 63];
    }
    return testo;
}

}  // namespace controllo
