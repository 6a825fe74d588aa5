#include "inventory/unicode.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace controllo {

namespace {

bool ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

icu::UnicodeString nfc(const std::string& s) {
    UErrorCode stato = U_ZERO_ERROR;
    const icu::Normalizer2* normale = icu::Normalizer2::getNFCInstance(stato);
    const icu::UnicodeString testo = icu::UnicodeString::fromUTF8(s);
    if (U_FAILURE(stato)) return testo;
    icu::UnicodeString risultato = normale->normalize(testo, stato);
    return U_FAILURE(stato) ? testo : risultato;
}

}  // namespace

bool equivalenti(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (ascii(a) && ascii(b)) return false;
    return nfc(a) == nfc(b);
}

bool stessaChiave(const std::string& a, const std::string& b) { return equivalenti(a, b); }

bool iniziaCon(const std::string& testo, const std::string& prefisso) {
    if (testo.compare(0, prefisso.size(), prefisso) == 0 && ascii(prefisso)) return true;
    return nfc(testo).startsWith(nfc(prefisso));
}

}  // namespace controllo
