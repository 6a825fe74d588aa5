#include "protocol/scrittura.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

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
bool daCopiare(const std::string& s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (!parolaDaCopiare(w)) return false;
    }
    std::uint64_t resto = uno * ' ';
    std::memcpy(&resto, s.data() + i, s.size() - i);
    return parolaDaCopiare(resto);
}

// The library's own serializer writes numbers, literals and texts that need escaping, so
// they come out as its dump writes them. One serializer serves the whole reply: dump
// builds a new one, with its buffers, for every value.
class Scrittore {
public:
    explicit Scrittore(std::string& uscita)
        : uscita_(uscita),
          libreria_(std::make_shared<nlohmann::detail::output_string_adapter<char>>(uscita), ' ',
                    Valore::error_handler_t::replace) {}

    void scrivi(const Valore& v) {
        if (v.is_object()) return scriviOggetto(v.get_ref<const Valore::object_t&>());
        if (v.is_array()) return scriviElenco(v.get_ref<const Valore::array_t&>());
        if (v.is_string() && daCopiare(v.get_ref<const std::string&>())) return copia(v.get_ref<const std::string&>());
        libreria_.dump(v, false, false, 0);
    }

private:
    void scriviOggetto(const Valore::object_t& oggetto) {
        uscita_ += '{';
        bool primo = true;
        for (const auto& [chiave, elemento] : oggetto) {
            if (!primo) uscita_ += ',';
            primo = false;
            if (daCopiare(chiave)) copia(chiave);
            else libreria_.dump(Valore(chiave), false, false, 0);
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

    // A long text gets room for the rest of the reply as well, so it is copied once; the
    // room otherwise grows by doubling, as many short texts need.
    void copia(const std::string& s) {
        const std::size_t serve = uscita_.size() + s.size() + 2;
        if (serve > uscita_.capacity())
            uscita_.reserve(std::max(serve + s.size() / 8 + 4096, 2 * uscita_.capacity()));
        uscita_ += '"';
        uscita_ += s;
        uscita_ += '"';
    }

    std::string& uscita_;
    nlohmann::detail::serializer<Valore> libreria_;
};

}  // namespace

std::string jsonCompatto(const Valore& valore) {
    std::string uscita;
    Scrittore(uscita).scrivi(valore);
    return uscita;
}

}  // namespace controllo
