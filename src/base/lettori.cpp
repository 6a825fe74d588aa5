#include "base/lettori.h"

#include <locale.h>
#include <strings.h>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace controllo {

namespace {

locale_t localeC() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool spazioIniziale(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The C library knows nan but not the signalling spelling, which the readers accept too.
bool eSnan(const std::string& s) {
    std::string_view v = s;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) v.remove_prefix(1);
    return v.size() == 4 && strncasecmp(v.data(), "snan", 4) == 0;
}

std::optional<double> numeroDaTesto(const std::string& s) {
    if (s.empty() || spazioIniziale(s[0])) return std::nullopt;
    if (eSnan(s)) return std::nan("");
    char* fine = nullptr;
    errno = 0;
    const double d = strtod_l(s.c_str(), &fine, localeC());
    if (fine != s.c_str() + s.size()) return std::nullopt;
    if (errno == ERANGE && (std::isinf(d) || d == 0.0)) return std::nullopt;
    return d;
}

}  // namespace

const Valore* campo(const Valore& mappa, std::string_view chiave) {
    if (!mappa.is_object()) return nullptr;
    const auto it = mappa.find(chiave);
    return it == mappa.end() ? nullptr : &*it;
}

std::string testo(const Valore* valore) {
    return valore && valore->is_string() ? valore->get<std::string>() : std::string();
}

std::optional<double> numero(const Valore* valore) {
    if (!valore) return std::nullopt;
    if (valore->is_boolean()) return valore->get<bool>() ? 1.0 : 0.0;
    if (valore->is_number()) return valore->get<double>();
    if (valore->is_string()) return numeroDaTesto(valore->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<std::int64_t> intero(const Valore* valore) {
    const auto d = numero(valore);
    if (!d || !(*d > -9223372036854777856.0 && *d < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(*d);
}

bool booleano(const Valore* valore, bool predefinito) {
    if (!valore) return predefinito;
    if (valore->is_boolean()) return valore->get<bool>();
    if (valore->is_number()) {
        const double d = valore->get<double>();
        if (d == 1.0) return true;
        if (d == 0.0) return false;
    }
    return predefinito;
}

std::vector<std::string> elencoTesti(const Valore* valore) {
    std::vector<std::string> testi;
    if (!valore || !valore->is_array()) return testi;
    testi.reserve(valore->size());
    for (const auto& elemento : *valore) {
        if (!elemento.is_string()) return {};
        testi.push_back(elemento.get<std::string>());
    }
    return testi;
}

std::optional<std::int32_t> interoDecimale32(std::string_view t) {
    bool negativo = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negativo = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    std::int64_t valore = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        valore = valore * 10 + (c - '0');
        if (valore > 2147483648LL) return std::nullopt;
    }
    if (negativo) valore = -valore;
    if (valore > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(valore);
}

}  // namespace controllo
