#include "protocol/scrittura.h"

#include <cstdint>
#include <cstring>

namespace controllo {

namespace {

constexpr std::uint64_t uno = 0x0101010101010101ull;
constexpr std::uint64_t alti = 0x8080808080808080ull;

constexpr std::uint64_t zeri(std::uint64_t w) { return (w - uno) & ~w & alti; }

// Printable ASCII other than '"' and '\\': what JSON writes unescaped and UTF-8 leaves alone.
bool daCopiare(const std::string& s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        // A byte whose top three bits are clear is a control character.
        if ((w & alti) || zeri(w & 0xE0E0E0E0E0E0E0E0ull) || zeri(w ^ (uno * '"')) || zeri(w ^ (uno * '\\')))
            return false;
    }
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
    }
    return true;
}

void scriviTesto(const std::string& s, std::string& uscita) {
    if (daCopiare(s)) {
        // Room for the rest of the reply and its line feed, so a long text is copied once.
        if (uscita.capacity() - uscita.size() < s.size() + 2) uscita.reserve(uscita.size() + s.size() + s.size() / 8 + 4096);
        uscita += '"';
        uscita += s;
        uscita += '"';
    } else {
        uscita += Valore(s).dump(-1, ' ', false, Valore::error_handler_t::replace);
    }
}

void scrivi(const Valore& v, std::string& uscita) {
    if (v.is_object()) {
        uscita += '{';
        bool primo = true;
        for (const auto& [chiave, elemento] : v.items()) {
            if (!primo) uscita += ',';
            primo = false;
            scriviTesto(chiave, uscita);
            uscita += ':';
            scrivi(elemento, uscita);
        }
        uscita += '}';
    } else if (v.is_array()) {
        uscita += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) uscita += ',';
            scrivi(v[i], uscita);
        }
        uscita += ']';
    } else if (v.is_string()) {
        scriviTesto(v.get_ref<const std::string&>(), uscita);
    } else {
        uscita += v.dump(-1, ' ', false, Valore::error_handler_t::replace);
    }
}

}  // namespace

std::string jsonCompatto(const Valore& valore) {
    std::string uscita;
    scrivi(valore, uscita);
    return uscita;
}

}  // namespace controllo
