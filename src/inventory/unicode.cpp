#include "inventory/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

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

// The set Foundation calls whitespace and newlines: separators, tab to carriage return, NEL.
bool spazioONuovaRiga(UChar32 c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    const auto tipo = u_charType(c);
    return tipo == U_SPACE_SEPARATOR || tipo == U_LINE_SEPARATOR || tipo == U_PARAGRAPH_SEPARATOR;
}

// Lower case under the current locale, then folded so that ß meets ss.
icu::UnicodeString minuscolo(const std::string& s) {
    icu::UnicodeString testo = nfc(s);
    testo.toLower(icu::Locale::getDefault());
    testo.foldCase();
    return testo;
}

// Plain ASCII letters other than the capital I (dotless under Turkic locales) fold the
// same way under every locale.
bool asciiSenzaI(const std::string& s) { return ascii(s) && s.find('I') == std::string::npos; }

char minuscolaAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equivalenti(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (ascii(a) && ascii(b)) return false;
    return nfc(a) == nfc(b);
}

bool stessaChiave(const Piattaforma& piattaforma, const std::string& a, const std::string& b) {
    return piattaforma.chiaviCanoniche() ? equivalenti(a, b) : a == b;
}

std::string formaChiave(const Piattaforma& piattaforma, const std::string& chiave) {
    return piattaforma.chiaviCanoniche() ? formaCanonica(chiave) : chiave;
}

std::string formaCanonica(const std::string& testo) {
    if (ascii(testo)) return testo;
    std::string risultato;
    nfc(testo).toUTF8String(risultato);
    return risultato;
}

bool iniziaCon(const std::string& testo, const std::string& prefisso) {
    if (testo.compare(0, prefisso.size(), prefisso) == 0 && ascii(prefisso)) return true;
    return nfc(testo).startsWith(nfc(prefisso));
}

bool contieneSenzaMaiuscole(const std::string& testo, const std::string& cercato) {
    if (asciiSenzaI(testo) && asciiSenzaI(cercato)) {
        const auto uguali = [](char a, char b) { return minuscolaAscii(a) == minuscolaAscii(b); };
        return std::search(testo.begin(), testo.end(), cercato.begin(), cercato.end(), uguali) != testo.end();
    }
    return minuscolo(testo).indexOf(minuscolo(cercato)) >= 0;
}

// The text is read where it lies, so that only the part kept is ever walked.
std::string primiCaratteri(const std::string& testo, std::size_t massimo) {
    UErrorCode stato = U_ZERO_ERROR;
    const std::unique_ptr<UText, UText* (*)(UText*)> sorgente(
        utext_openUTF8(nullptr, testo.data(), static_cast<int64_t>(testo.size()), &stato), utext_close);
    std::unique_ptr<icu::BreakIterator> iteratore(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), stato));
    if (U_FAILURE(stato) || !iteratore) return std::string();
    iteratore->setText(sorgente.get(), stato);
    if (U_FAILURE(stato)) return std::string();
    std::int32_t fine = iteratore->first();
    for (std::size_t n = 0; n < massimo; ++n) {
        const std::int32_t dopo = iteratore->next();
        if (dopo == icu::BreakIterator::DONE) return testo;
        fine = dopo;
    }
    return testo.substr(0, static_cast<std::size_t>(fine));
}

std::string spoglia(const std::string& testo) {
    if (ascii(testo)) {
        const char* bianchi = " \t\n\v\f\r";
        const auto inizio = testo.find_first_not_of(bianchi);
        return inizio == std::string::npos ? std::string()
                                           : testo.substr(inizio, testo.find_last_not_of(bianchi) - inizio + 1);
    }
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(testo);
    std::int32_t inizio = 0;
    std::int32_t fine = u.length();
    while (inizio < fine && spazioONuovaRiga(u.char32At(inizio))) inizio = u.moveIndex32(inizio, 1);
    while (fine > inizio && spazioONuovaRiga(u.char32At(u.moveIndex32(fine, -1)))) fine = u.moveIndex32(fine, -1);
    std::string risultato;
    u.tempSubStringBetween(inizio, fine).toUTF8String(risultato);
    return risultato;
}

}  // namespace controllo
