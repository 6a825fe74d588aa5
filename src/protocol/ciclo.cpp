#include "protocol/ciclo.h"

#include <cstdio>
#include <cstdlib>
#include <sys/types.h>
#include <exception>

#include "protocol/errore.h"
#include "protocol/esegui.h"
#include "protocol/lettori.h"
#include "protocol/scrittura.h"
#include "protocol/utf8.h"

namespace controllo {

namespace {

// A top-level scalar is refused like malformed text, as the platform reader does.
Valore leggiRichiesta(const std::string& riga) {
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

Valore costruisciRisposta(Contesto& contesto, const std::string& riga, const Esecutore& esecutore) {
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

// getline keeps embedded NUL bytes, which fgets would cut the line at.
bool leggiRiga(std::FILE* ingresso, std::string& riga) {
    char* dati = nullptr;
    std::size_t capacita = 0;
    const ssize_t letti = ::getline(&dati, &capacita, ingresso);
    if (letti > 0) riga.assign(dati, static_cast<std::size_t>(letti));
    std::free(dati);
    return letti > 0;
}

}  // namespace

std::string rispondi(Contesto& contesto, std::string riga) { return rispondi(contesto, std::move(riga), esegui); }

std::string rispondi(Contesto& contesto, std::string riga, const Esecutore& esecutore) {
    if (!riga.empty() && riga.back() == '\n') riga.pop_back();
    if (!riga.empty() && riga.back() == '\r') riga.pop_back();
    correggiUtf8(riga);
    return serializza(costruisciRisposta(contesto, riga, esecutore));
}

int cicloRichieste(Contesto& contesto, std::FILE* ingresso, std::FILE* uscita, const Esecutore& esecutore) {
    std::string riga;
    while (leggiRiga(ingresso, riga)) {
        std::string risposta = rispondi(contesto, std::move(riga), esecutore);
        risposta.push_back('\n');
        if (std::fwrite(risposta.data(), 1, risposta.size(), uscita) != risposta.size() || std::fflush(uscita) != 0)
            return 0;
    }
    return 0;
}

}  // namespace controllo
