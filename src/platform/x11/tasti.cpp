#include "platform/x11/tasti.h"

#include <chrono>
#include <thread>

namespace controllo::x11 {

namespace {

constexpr Simbolo nessunSimbolo = 0;

bool esisteSimbolo(const MappaTasti& m, xcb_keycode_t codice) {
    for (int c = 0; c < m.perCodice; ++c)
        if (m.simbolo(codice, c) != nessunSimbolo) return true;
    return false;
}

void aspetta(std::int64_t microsecondi) { std::this_thread::sleep_for(std::chrono::microseconds(microsecondi)); }

// One ChangeKeyboardMapping per run of consecutive keycodes, so keys outside the runs
// keep their full description in the server's map.
void scrivi(Connessione& x, int perCodice, const std::map<xcb_keycode_t, Simbolo>& voci) {
    for (auto it = voci.begin(); it != voci.end();) {
        auto fine = it;
        std::vector<Simbolo> dati;
        xcb_keycode_t atteso = it->first;
        while (fine != voci.end() && fine->first == atteso) {
            dati.push_back(fine->second);
            dati.push_back(fine->second);
            dati.resize(dati.size() + static_cast<std::size_t>(perCodice - 2), nessunSimbolo);
            ++fine;
            ++atteso;
        }
        const auto quanti = static_cast<std::uint8_t>(std::distance(it, fine));
        xcb_change_keyboard_mapping(x.c, quanti, it->first, static_cast<std::uint8_t>(perCodice), dati.data());
        it = fine;
    }
}

}  // namespace

MappaTasti MappaTasti::leggi(Connessione& x) {
    const auto* setup = xcb_get_setup(x.c);
    MappaTasti m;
    m.minimo = setup->min_keycode;
    m.massimo = setup->max_keycode;
    const auto cookie = xcb_get_keyboard_mapping(x.c, m.minimo, static_cast<std::uint8_t>(m.massimo - m.minimo + 1));
    const auto cookieMod = xcb_get_modifier_mapping(x.c);
    const auto r = risposta<xcb_get_keyboard_mapping_reply_t>(x, cookie);
    const auto mod = risposta<xcb_get_modifier_mapping_reply_t>(x, cookieMod);
    if (r) {
        m.perCodice = r->keysyms_per_keycode;
        const auto* s = xcb_get_keyboard_mapping_keysyms(r.get());
        m.simboli.assign(s, s + xcb_get_keyboard_mapping_keysyms_length(r.get()));
    }
    if (mod) {
        const auto* k = xcb_get_modifier_mapping_keycodes(mod.get());
        for (int i = 0; i < xcb_get_modifier_mapping_keycodes_length(mod.get()); ++i)
            if (k[i]) m.modificatori.insert(k[i]);
    }
    return m;
}

Simbolo MappaTasti::simbolo(xcb_keycode_t codice, int colonna) const {
    if (codice < minimo || colonna >= perCodice) return nessunSimbolo;
    const std::size_t i = std::size_t(codice - minimo) * std::size_t(perCodice) + std::size_t(colonna);
    return i < simboli.size() ? simboli[i] : nessunSimbolo;
}

std::optional<Posto> MappaTasti::trova(Simbolo s) const {
    for (int colonna = 0; colonna < 2 && colonna < perCodice; ++colonna)
        for (int k = minimo; k <= massimo; ++k)
            if (simbolo(static_cast<xcb_keycode_t>(k), colonna) == s)
                return Posto{static_cast<xcb_keycode_t>(k), colonna == 1};
    return std::nullopt;
}

std::vector<xcb_keycode_t> MappaTasti::liberi() const {
    std::vector<xcb_keycode_t> esito;
    for (int k = minimo; k <= massimo; ++k)
        if (!esisteSimbolo(*this, static_cast<xcb_keycode_t>(k))) esito.push_back(static_cast<xcb_keycode_t>(k));
    return esito;
}

Simbolo simboloDi(char32_t p) {
    switch (p) {
        case U'\n':
        case U'\r': return 0xff0d;
        case U'\t': return 0xff09;
        case U'\b': return 0xff08;
        case 0x1b: return 0xff1b;
        default: break;
    }
    if ((p >= 0x20 && p <= 0x7e) || (p >= 0xa0 && p <= 0xff)) return p;
    if (p < 0xa0 || p > 0x10ffff || (p >= 0xd800 && p <= 0xdfff)) return nessunSimbolo;
    return 0x01000000u | p;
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

std::optional<xcb_keycode_t> codiceFisico(std::uint16_t virtuale) {
    // Virtual key code (US ANSI position) → Linux input event code of the same position.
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
    return static_cast<xcb_keycode_t>(it->second + 8);
}

// The map the caller holds may predate this text's own bindings.
std::vector<xcb_keycode_t> Digitazione::liberiOra(const MappaTasti& mappa) const {
    std::set<xcb_keycode_t> occupati;
    for (const auto& [s, codice] : legati_) occupati.insert(codice);
    std::vector<xcb_keycode_t> liberi;
    for (auto k : mappa.liberi())
        if (!occupati.count(k)) liberi.push_back(k);
    return liberi;
}

void Digitazione::prepara(Connessione& x, const MappaTasti& mappa, const std::vector<Simbolo>& simboli) {
    std::set<Simbolo> mancanti;
    for (auto s : simboli)
        if (s != nessunSimbolo && !legati_.count(s) && !mappa.trova(s)) mancanti.insert(s);
    if (mancanti.empty() || mappa.perCodice < 2) return;
    auto liberi = liberiOra(mappa);
    if (liberi.size() < mancanti.size() && inCorso()) {
        ripristina(x);
        liberi = MappaTasti::leggi(x).liberi();
    }
    perCodice_ = mappa.perCodice;
    std::map<xcb_keycode_t, Simbolo> voci;
    auto libero = liberi.begin();
    for (auto s = mancanti.begin(); s != mancanti.end() && libero != liberi.end(); ++s, ++libero) {
        voci[*libero] = *s;
        legati_[*s] = *libero;
    }
    scrivi(x, perCodice_, voci);
    x.sincronizza();
    aspetta(attesaMappaUs);
}

std::optional<Posto> Digitazione::posto(Connessione& x, const MappaTasti& mappa, Simbolo s) {
    if (s == nessunSimbolo) return std::nullopt;
    if (const auto it = legati_.find(s); it != legati_.end()) return Posto{it->second, false};
    if (const auto p = mappa.trova(s)) return p;
    prepara(x, mappa, {s});
    if (const auto it = legati_.find(s); it != legati_.end()) return Posto{it->second, false};
    return std::nullopt;
}

// A server that stops answering still gets the map back: leaving keys rebound is worse
// than a last key read against the restored map.
void Digitazione::ripristina(Connessione& x) {
    if (legati_.empty()) return;
    try {
        x.sincronizza();
        aspetta(attesaRipristinoUs);
    } catch (const ServerMuto&) {
    }
    std::map<xcb_keycode_t, Simbolo> voci;
    for (const auto& [s, codice] : legati_) voci[codice] = nessunSimbolo;
    scrivi(x, perCodice_, voci);
    legati_.clear();
    x.sincronizza();
}

}  // namespace controllo::x11
