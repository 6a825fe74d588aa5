#include "platform/linux/simboli.h"

#include <map>

#include <xkbcommon/xkbcommon.h>

namespace controllo::linuxcomune {

Simbolo simboloDi(char32_t p) {
    if (p == U'\n') p = U'\r';
    const bool controllo = p < 0x20 && p != U'\r' && p != U'\t' && p != U'\b' && p != 0x1b;
    if (controllo || (p >= 0x7f && p < 0xa0)) return nessunSimbolo;
    return xkb_utf32_to_keysym(p);
}

std::vector<char32_t> puntiCodice(const std::u16string& testo) {
    std::vector<char32_t> punti;
    for (std::size_t i = 0; i < testo.size(); ++i) {
        const char16_t u = testo[i];
        if (u >= 0xd800 && u <= 0xdbff && i + 1 < testo.size() && testo[i + 1] >= 0xdc00 && testo[i + 1] <= 0xdfff) {
            punti.push_back(0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(testo[i + 1]) - 0xdc00));
            ++i;
        } else if (u < 0xd800 || u > 0xdfff) {
            punti.push_back(u);
        }
    }
    return punti;
}

std::optional<std::uint16_t> codiceEvdev(std::uint16_t virtuale) {
    static const std::map<std::uint16_t, int> evdev = {
        {0x00, 30},  {0x01, 31},  {0x02, 32},  {0x03, 33},  {0x04, 35},  {0x05, 34},  {0x06, 44},  {0x07, 45},
        {0x08, 46},  {0x09, 47},  {0x0A, 86},  {0x0B, 48},  {0x0C, 16},  {0x0D, 17},  {0x0E, 18},  {0x0F, 19},
        {0x10, 21},  {0x11, 20},  {0x12, 2},   {0x13, 3},   {0x14, 4},   {0x15, 5},   {0x16, 7},   {0x17, 6},
        {0x18, 13},  {0x19, 10},  {0x1A, 8},   {0x1B, 12},  {0x1C, 9},   {0x1D, 11},  {0x1E, 27},  {0x1F, 24},
        {0x20, 22},  {0x21, 26},  {0x22, 23},  {0x23, 25},  {0x24, 28},  {0x25, 38},  {0x26, 36},  {0x27, 40},
        {0x28, 37},  {0x29, 39},  {0x2A, 43},  {0x2B, 51},  {0x2C, 53},  {0x2D, 49},  {0x2E, 50},  {0x2F, 52},
        {0x30, 15},  {0x31, 57},  {0x32, 41},  {0x33, 14},  {0x35, 1},   {0x36, 126}, {0x37, 125}, {0x38, 42},
        {0x39, 58},  {0x3A, 56},  {0x3B, 29},  {0x3C, 54},  {0x3D, 100}, {0x3E, 97},  {0x40, 187}, {0x41, 83},
        {0x43, 55},  {0x45, 78},  {0x47, 69},  {0x48, 115}, {0x49, 114}, {0x4A, 113}, {0x4B, 98},  {0x4C, 96},
        {0x4E, 74},  {0x4F, 188}, {0x50, 189}, {0x51, 117}, {0x52, 82},  {0x53, 79},  {0x54, 80},  {0x55, 81},
        {0x56, 75},  {0x57, 76},  {0x58, 77},  {0x59, 71},  {0x5A, 190}, {0x5B, 72},  {0x5C, 73},  {0x60, 63},
        {0x61, 64},  {0x62, 65},  {0x63, 61},  {0x64, 66},  {0x65, 67},  {0x67, 87},  {0x69, 183}, {0x6A, 186},
        {0x6B, 184}, {0x6D, 68},  {0x6F, 88},  {0x71, 185}, {0x72, 110}, {0x73, 102}, {0x74, 104}, {0x75, 111},
        {0x76, 62},  {0x77, 107}, {0x78, 60},  {0x79, 109}, {0x7A, 59},  {0x7B, 105}, {0x7C, 106}, {0x7D, 108},
        {0x7E, 103}};
    const auto it = evdev.find(virtuale);
    if (it == evdev.end()) return std::nullopt;
    return static_cast<std::uint16_t>(it->second);
}

std::optional<std::uint32_t> codiceFisico(std::uint16_t virtuale) {
    const auto codice = codiceEvdev(virtuale);
    if (!codice) return std::nullopt;
    return std::uint32_t{*codice} + scartoXkb;
}

std::optional<Simbolo> simboloUS(std::uint16_t virtuale) {
    static const std::map<std::uint16_t, Simbolo> us = {{0x00, 'a'},
                                                        {0x0B, 'b'},
                                                        {0x08, 'c'},
                                                        {0x02, 'd'},
                                                        {0x0E, 'e'},
                                                        {0x03, 'f'},
                                                        {0x05, 'g'},
                                                        {0x04, 'h'},
                                                        {0x22, 'i'},
                                                        {0x26, 'j'},
                                                        {0x28, 'k'},
                                                        {0x25, 'l'},
                                                        {0x2E, 'm'},
                                                        {0x2D, 'n'},
                                                        {0x1F, 'o'},
                                                        {0x23, 'p'},
                                                        {0x0C, 'q'},
                                                        {0x0F, 'r'},
                                                        {0x01, 's'},
                                                        {0x11, 't'},
                                                        {0x20, 'u'},
                                                        {0x09, 'v'},
                                                        {0x0D, 'w'},
                                                        {0x07, 'x'},
                                                        {0x10, 'y'},
                                                        {0x06, 'z'},
                                                        {0x1D, '0'},
                                                        {0x12, '1'},
                                                        {0x13, '2'},
                                                        {0x14, '3'},
                                                        {0x15, '4'},
                                                        {0x17, '5'},
                                                        {0x16, '6'},
                                                        {0x1A, '7'},
                                                        {0x1C, '8'},
                                                        {0x19, '9'},
                                                        {0x18, '='},
                                                        {0x1B, '-'},
                                                        {0x1E, ']'},
                                                        {0x21, '['},
                                                        {0x27, '\''},
                                                        {0x29, ';'},
                                                        {0x2A, '\\'},
                                                        {0x2B, ','},
                                                        {0x2C, '/'},
                                                        {0x2F, '.'},
                                                        {0x32, '`'},
                                                        {0x31, XKB_KEY_space},
                                                        {0x24, XKB_KEY_Return},
                                                        {0x30, XKB_KEY_Tab},
                                                        {0x33, XKB_KEY_BackSpace},
                                                        {0x35, XKB_KEY_Escape},
                                                        {0x75, XKB_KEY_Delete},
                                                        {0x73, XKB_KEY_Home},
                                                        {0x77, XKB_KEY_End},
                                                        {0x74, XKB_KEY_Prior},
                                                        {0x79, XKB_KEY_Next},
                                                        {0x7B, XKB_KEY_Left},
                                                        {0x7C, XKB_KEY_Right},
                                                        {0x7D, XKB_KEY_Down},
                                                        {0x7E, XKB_KEY_Up},
                                                        {0x7A, XKB_KEY_F1},
                                                        {0x78, XKB_KEY_F2},
                                                        {0x63, XKB_KEY_F3},
                                                        {0x76, XKB_KEY_F4},
                                                        {0x60, XKB_KEY_F5},
                                                        {0x61, XKB_KEY_F6},
                                                        {0x62, XKB_KEY_F7},
                                                        {0x64, XKB_KEY_F8},
                                                        {0x65, XKB_KEY_F9},
                                                        {0x6D, XKB_KEY_F10},
                                                        {0x67, XKB_KEY_F11},
                                                        {0x6F, XKB_KEY_F12}};
    const auto it = us.find(virtuale);
    if (it == us.end()) return std::nullopt;
    return it->second;
}

}  // namespace controllo::linuxcomune
