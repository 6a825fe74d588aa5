#include "input/caratteri.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>

#include "base/errore.h"

namespace controllo {

namespace {

std::unique_ptr<icu::BreakIterator> iteratoreCaratteri() {
    UErrorCode stato = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iteratore(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), stato));
    if (U_FAILURE(stato) || !iteratore) throw ErroreNativo(std::string("ICU: ") + u_errorName(stato));
    return iteratore;
}

std::u16string utf16(const std::string& testo, std::int32_t inizio, std::int32_t fine) {
    const icu::UnicodeString parte =
        icu::UnicodeString::fromUTF8(icu::StringPiece(testo.data() + inizio, fine - inizio));
    return std::u16string(parte.getBuffer(), static_cast<std::size_t>(parte.length()));
}

}  // namespace

std::vector<std::u16string> grappoli(const std::string& testo, std::size_t massimo) {
    UErrorCode stato = U_ZERO_ERROR;
    UText* sorgente = utext_openUTF8(nullptr, testo.data(), static_cast<int64_t>(testo.size()), &stato);
    if (U_FAILURE(stato)) throw ErroreNativo(std::string("ICU: ") + u_errorName(stato));
    const std::unique_ptr<UText, UText* (*)(UText*)> chiudi(sorgente, utext_close);
    auto iteratore = iteratoreCaratteri();
    iteratore->setText(sorgente, stato);
    if (U_FAILURE(stato)) throw ErroreNativo(std::string("ICU: ") + u_errorName(stato));
    std::vector<std::u16string> risultato;
    std::int32_t inizio = iteratore->first();
    for (std::int32_t fine = iteratore->next(); fine != icu::BreakIterator::DONE && risultato.size() <= massimo;
         inizio = fine, fine = iteratore->next())
        risultato.push_back(utf16(testo, inizio, fine));
    return risultato;
}

std::string minuscolo(const std::string& testo) {
    std::string risultato;
    icu::UnicodeString::fromUTF8(testo).toLower(icu::Locale::getRoot()).toUTF8String(risultato);
    return risultato;
}

}  // namespace controllo
