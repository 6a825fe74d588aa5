#pragma once

// The texts the typing benchmarks type, the same on every backend.

#include <string>

namespace controllo::prova {

inline std::string utf8(char32_t p) {
    std::string t;
    if (p < 0x80)
        t += char(p);
    else if (p < 0x800)
        t += char(0xc0 | (p >> 6)), t += char(0x80 | (p & 0x3f));
    else if (p < 0x10000)
        t += char(0xe0 | (p >> 12)), t += char(0x80 | ((p >> 6) & 0x3f)), t += char(0x80 | (p & 0x3f));
    else
        t += char(0xf0 | (p >> 18)), t += char(0x80 | ((p >> 12) & 0x3f)), t += char(0x80 | ((p >> 6) & 0x3f)),
            t += char(0x80 | (p & 0x3f));
    return t;
}

// 200 characters of mixed text (Italian, €, ß, Greek, CJK, emoji, ASCII): 20 pieces of ten.
inline std::string misto() {
    const std::string pezzi[] = {"Città è ", "più € ß ", "αβγδ ε ", "中文字 ", "😀🎉 ", "ok, 123 "};
    std::string t;
    for (int i = 0, n = 0; n < 200; ++i) {
        const std::string& p = pezzi[i % 6];
        for (std::size_t j = 0; j < p.size() && n < 200;) {
            const auto b = static_cast<unsigned char>(p[j]);
            const std::size_t l = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
            t += p.substr(j, l);
            j += l;
            ++n;
        }
    }
    return t;
}

}  // namespace controllo::prova
