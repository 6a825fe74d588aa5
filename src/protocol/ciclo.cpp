#include "protocol/ciclo.h"

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "base/errore.h"
#include "base/lettori.h"
#include "base/utf8.h"
#include "protocol/esegui.h"
#include "protocol/scrittura.h"

namespace controllo {

namespace {

// A top-level scalar is refused like malformed text, as the platform reader does.
Valore leggiRichiesta(std::string_view riga) {
    Valore letto = Valore::parse(riga);
    if (!letto.is_object() && !letto.is_array())
        throw ErroreNativo("JSON text did not start with an array or an object.");
    if (!letto.is_object()) throw Errore{"protocollo", "Richiesta non valida."};
    return letto;
}

void fallimento(Valore& risposta, std::string codice, std::string messaggio) {
    risposta["ok"] = false;
    risposta["codice"] = std::move(codice);
    risposta["errore"] = std::move(messaggio);
}

Valore costruisciRisposta(Contesto& contesto, std::string_view riga, const Esecutore& esecutore) {
    Valore risposta = {{"id", ""}};
    try {
        const Valore richiesta = leggiRichiesta(riga);
        risposta["id"] = testo(richiesta, "richiesta");
        Valore risultato = esecutore(contesto, richiesta);
        risposta["ok"] = true;
        for (auto& [chiave, valore] : risultato.items()) risposta[chiave] = std::move(valore);
    } catch (const Errore& e) {
        fallimento(risposta, e.codice, e.messaggio);
    } catch (const std::exception& e) {
        fallimento(risposta, "nativo", e.what());
    }
    return risposta;
}

std::string serializza(const Valore& risposta) {
    try {
        return jsonCompatto(risposta);
    } catch (const std::exception& e) {
        Valore ripiego = {{"id", ""}};
        if (const auto id = campo(risposta, "id")) ripiego["id"] = testo(id);
        fallimento(ripiego, "nativo", e.what());
        return ripiego.dump(-1, ' ', false, Valore::error_handler_t::replace);
    }
}

// One line read with getline, which keeps embedded NUL bytes; the buffer is reused from
// line to line.
class LettoreRighe {
public:
    explicit LettoreRighe(std::FILE* ingresso) : ingresso_(ingresso) {}
    ~LettoreRighe() { std::free(dati_); }
    LettoreRighe(const LettoreRighe&) = delete;
    LettoreRighe& operator=(const LettoreRighe&) = delete;

    std::optional<std::string_view> prossima() {
        const ssize_t letti = ::getline(&dati_, &capacita_, ingresso_);
        if (letti <= 0) return std::nullopt;
        return std::string_view(dati_, static_cast<std::size_t>(letti));
    }

private:
    std::FILE* ingresso_;
    char* dati_ = nullptr;
    std::size_t capacita_ = 0;
};

}  // namespace

std::string rispondi(Contesto& contesto, std::string_view riga) { return rispondi(contesto, riga, esegui); }

std::string rispondi(Contesto& contesto, std::string_view riga, const Esecutore& esecutore) {
    if (!riga.empty() && riga.back() == '\n') riga.remove_suffix(1);
    if (!riga.empty() && riga.back() == '\r') riga.remove_suffix(1);
    std::string corretta;
    if (!utf8Valido(riga)) {
        corretta.assign(riga);
        correggiUtf8(corretta);
        riga = corretta;
    }
    return serializza(costruisciRisposta(contesto, riga, esecutore));
}

int cicloRichieste(Contesto& contesto, std::FILE* ingresso, std::FILE* uscita, const Esecutore& esecutore) {
    LettoreRighe righe(ingresso);
    while (const auto riga = righe.prossima()) {
        std::string risposta = rispondi(contesto, *riga, esecutore);
        risposta.push_back('\n');
        if (std::fwrite(risposta.data(), 1, risposta.size(), uscita) != risposta.size() || std::fflush(uscita) != 0)
            return 0;
    }
    return 0;
}

}  // namespace controllo
