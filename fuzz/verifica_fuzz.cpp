#include "verifica_fuzz.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/piattaforma.h"

namespace controllo::fuzz {

namespace {

const char* const codici[] = {"protocollo", "nativo",          "comando",       "non_consentito",
                              "finestra",   "finestra_chiusa", "accessibilita", "fuoco_cambiato",
                              "programma",  "schermo",         "coordinate",    "persona_attiva",
                              "puntatore",  "azione",          "testo",         "tasti"};

// A capture carries a JPEG of at most 3,500,000 bytes in Base64; anything else is a few
// descriptions. Both may echo the request's own texts, escaped.
constexpr std::size_t limiteCattura = 4'800'000;
constexpr std::size_t limiteAltro = 64 * 1024;

[[noreturn]] void guasto(const char* perche, const std::string& risposta, const std::string& riga) {
    std::fprintf(stderr, "\n*** %s\n*** riga: %.2000s\n*** risposta: %.2000s\n", perche, riga.c_str(),
                 risposta.c_str());
    std::abort();
}

bool iniziaCon(const std::string& testo, std::string_view prefisso) { return testo.rfind(prefisso, 0) == 0; }

bool nativoAmmesso(const std::string& errore, const std::vector<std::string>& erroriLancio) {
    return iniziaCon(errore, "[json.exception.parse_error.") ||
           iniziaCon(errore, "[json.exception.out_of_range.406]") ||
           errore == "JSON text did not start with an array or an object." ||
           std::find(erroriLancio.begin(), erroriLancio.end(), errore) != erroriLancio.end();
}

void verificaFallimento(const Valore& r, const std::string& risposta, const std::string& riga,
                        const std::vector<std::string>& erroriLancio) {
    const auto codice = r.find("codice");
    const auto errore = r.find("errore");
    if (codice == r.end() || !codice->is_string() || errore == r.end() || !errore->is_string() ||
        errore->get_ref<const std::string&>().empty())
        guasto("fallimento senza codice o errore", risposta, riga);
    if (std::find(std::begin(codici), std::end(codici), codice->get<std::string>()) == std::end(codici))
        guasto("codice sconosciuto", risposta, riga);
    if (*codice == "nativo" && !nativoAmmesso(errore->get<std::string>(), erroriLancio))
        guasto("errore nativo inatteso", risposta, riga);
}

void verificaCattura(const Valore& r, const std::string& risposta, const std::string& riga) {
    const auto w = r.value("larghezza", Valore());
    const auto h = r.value("altezza", Valore());
    if (!w.is_number_integer() || !h.is_number_integer() || w.get<long>() < 1 || h.get<long>() < 1 ||
        w.get<long>() > 1440 || h.get<long>() > 1200 || r.value("mime", "") != "image/jpeg")
        guasto("cattura senza le dimensioni attese", risposta, riga);
}

// strspn, being the C library's, costs no coverage tracing per byte.
bool base64(const char* testo, std::size_t lunghezza) {
    if (lunghezza % 4 != 0) return false;
    const std::size_t pieno = std::strspn(testo, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    const std::size_t uguali = std::strspn(testo + pieno, "=");
    return pieno + uguali == lunghezza && uguali <= 2;
}

// Parsing a picture's worth of Base64 costs more than making it: the picture is checked for
// its alphabet and left out of the parse.
std::string senzaImmagine(const std::string& risposta, const std::string& riga) {
    static constexpr std::string_view chiave = "\"immagine\":\"";
    const std::size_t inizio = risposta.find(chiave);
    if (inizio == std::string::npos) return risposta;
    const std::size_t dati = inizio + chiave.size();
    const std::size_t fine = risposta.find('"', dati);
    if (fine == std::string::npos || !base64(risposta.c_str() + dati, fine - dati))
        guasto("immagine che non è Base64", risposta, riga);
    return risposta.substr(0, dati) + risposta.substr(fine);
}

}  // namespace

void verificaRisposta(const std::string& risposta, const std::string& riga,
                      const std::vector<std::string>& erroriLancio) {
    if (risposta.empty() || risposta.find('\n') != std::string::npos)
        guasto("risposta vuota o su più righe", risposta, riga);
    const Valore r = Valore::parse(senzaImmagine(risposta, riga), nullptr, false);
    if (!r.is_object()) guasto("risposta che non è un oggetto JSON", risposta, riga);
    const auto ok = r.find("ok");
    const auto id = r.find("id");
    if (ok == r.end() || !ok->is_boolean() || id == r.end() || !id->is_string())
        guasto("busta incompleta", risposta, riga);
    const bool cattura = ok->get<bool>() && r.contains("immagine");
    if (risposta.size() > (cattura ? limiteCattura : limiteAltro) + 8 * riga.size())
        guasto("risposta troppo grande", risposta, riga);
    if (!ok->get<bool>()) verificaFallimento(r, risposta, riga, erroriLancio);
    if (cattura) verificaCattura(r, risposta, riga);
}

}  // namespace controllo::fuzz
