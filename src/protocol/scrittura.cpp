#include "protocol/scrittura.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace controllo {

namespace {

constexpr std::uint64_t uno = 0x0101010101010101ull;
constexpr std::uint64_t alti = 0x8080808080808080ull;

constexpr std::uint64_t zeri(std::uint64_t w) { return (w - uno) & ~w & alti; }

// A byte whose top three bits are clear is a control character.
constexpr bool parolaDaCopiare(std::uint64_t w) {
    return !(w & alti) && !zeri(w & 0xE0E0E0E0E0E0E0E0ull) && !zeri(w ^ (uno * '"')) && !zeri(w ^ (uno * '\\'));
}

// Printable ASCII other than '"' and '\\': what JSON writes unescaped and UTF-8 leaves alone.
// The last bytes are tested as one word padded with spaces, which are printable.
bool parolePulite(const char* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        if (!parolaDaCopiare(w)) return false;
    }
    std::uint64_t resto = uno * ' ';
    std::memcpy(&resto, s + i, n - i);
    return parolaDaCopiare(resto);
}

#if defined(__SSE2__)
// A capture's Base64 text is a megabyte: 64 bytes a step, one test per step. As signed bytes,
// controls and every byte from 0x80 up are below the space.
bool daCopiare(const std::string& s) {
    const char* p = s.data();
    const std::size_t n = s.size();
    const __m128i spazio = _mm_set1_epi8(' '), virgolette = _mm_set1_epi8('"'), barra = _mm_set1_epi8('\\');
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m128i cattivi = _mm_setzero_si128();
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
            cattivi = _mm_or_si128(cattivi, _mm_or_si128(_mm_cmplt_epi8(v, spazio),
                                                         _mm_or_si128(_mm_cmpeq_epi8(v, virgolette),
                                                                      _mm_cmpeq_epi8(v, barra))));
        }
        if (_mm_movemask_epi8(cattivi) != 0) return false;
    }
    return parolePulite(p + i, n - i);
}
#else
bool daCopiare(const std::string& s) { return parolePulite(s.data(), s.size()); }
#endif

// Integral doubles below 1e15 are written by the library as their digits and ".0".
bool interoScrivibile(double d) {
    return d > -1e15 && d < 1e15 && d == static_cast<double>(static_cast<std::int64_t>(d));
}

template <typename Numero>
void cifre(std::string& uscita, Numero n) {
    char buffer[24];
    const auto fine = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    uscita.append(buffer, fine);
}

// Walks objects and arrays itself and writes the values whose text is plain (literals,
// integers, integral doubles, texts that need no escaping) directly; the library's public dump
// writes every other value, so the whole is exactly the library's text. A long text gets
// room for the rest of the reply as well, so it is copied once.
class Scrittore {
public:
    explicit Scrittore(std::string& uscita) : uscita_(uscita) {}

    void scrivi(const Valore& v) {
        switch (v.type()) {
            case Valore::value_t::object:
                return scriviOggetto(v.get_ref<const Valore::object_t&>());
            case Valore::value_t::array:
                return scriviElenco(v.get_ref<const Valore::array_t&>());
            case Valore::value_t::string:
                return scriviTesto(v.get_ref<const std::string&>());
            case Valore::value_t::null:
                uscita_ += "null";
                return;
            case Valore::value_t::boolean:
                uscita_ += v.get<bool>() ? "true" : "false";
                return;
            case Valore::value_t::number_integer:
                return cifre(uscita_, v.get<std::int64_t>());
            case Valore::value_t::number_unsigned:
                return cifre(uscita_, v.get<std::uint64_t>());
            case Valore::value_t::number_float:
                return scriviDecimale(v);
            default:
                uscita_ += compatto(v);
        }
    }

private:
    void scriviOggetto(const Valore::object_t& oggetto) {
        uscita_ += '{';
        bool primo = true;
        for (const auto& [chiave, elemento] : oggetto) {
            if (!primo) uscita_ += ',';
            primo = false;
            scriviTesto(chiave);
            uscita_ += ':';
            scrivi(elemento);
        }
        uscita_ += '}';
    }

    void scriviElenco(const Valore::array_t& elenco) {
        uscita_ += '[';
        for (std::size_t i = 0; i < elenco.size(); ++i) {
            if (i > 0) uscita_ += ',';
            scrivi(elenco[i]);
        }
        uscita_ += ']';
    }

    void scriviTesto(const std::string& s) {
        if (!daCopiare(s)) {
            uscita_ += compatto(Valore(s));
            return;
        }
        const std::size_t serve = uscita_.size() + s.size() + 2;
        if (serve > uscita_.capacity()) uscita_.reserve(std::max(serve + s.size() / 8 + 4096, 2 * uscita_.capacity()));
        uscita_ += '"';
        uscita_ += s;
        uscita_ += '"';
    }

    void scriviDecimale(const Valore& v) {
        const double d = v.get<double>();
        if (!interoScrivibile(d) || std::signbit(d)) {
            uscita_ += compatto(v);
            return;
        }
        cifre(uscita_, static_cast<std::int64_t>(d));
        uscita_ += ".0";
    }

    static std::string compatto(const Valore& v) { return v.dump(-1, ' ', false, Valore::error_handler_t::replace); }

    std::string& uscita_;
};

}  // namespace

std::string jsonCompatto(const Valore& valore) {
    std::string uscita;
    Scrittore(uscita).scrivi(valore);
    return uscita;
}

}  // namespace controllo
