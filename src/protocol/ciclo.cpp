#include "protocol/ciclo.h"

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>

#include "base/errore.h"
#include "base/lettori.h"
#include "base/utf8.h"
#include "inventory/unicode.h"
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

// The text is meant for a person: a parser's message that echoes a huge token is cut.
constexpr std::size_t caratteriErrore = 300;

std::string testoErrore(std::string messaggio) {
    if (messaggio.size() <= caratteriErrore) return messaggio;
    std::string corto = primiCaratteri(messaggio, caratteriErrore);
    if (corto.size() < messaggio.size()) corto += "…";
    return corto;
}

void fallimento(Valore& risposta, std::string codice, std::string messaggio) {
    risposta["ok"] = false;
    risposta["codice"] = std::move(codice);
    risposta["errore"] = testoErrore(std::move(messaggio));
}

Valore costruisciRisposta(Contesto& contesto, std::string_view riga, const Esecutore& esecutore) {
    Valore risposta = {{"id", ""}};
    Valore richiesta;
    try {
        richiesta = leggiRichiesta(riga);
    } catch (const Errore& e) {
        fallimento(risposta, e.codice, e.messaggio);
        return risposta;
    } catch (const std::exception& e) {
        fallimento(risposta, "nativo", e.what());
        return risposta;
    }
    risposta["id"] = testo(richiesta, "richiesta");
    Valore risultato = esito(contesto, richiesta, esecutore);
    for (auto& [chiave, valore] : risultato.items()) risposta[chiave] = std::move(valore);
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

// A parent may hand over its pipes non-blocking: where a descriptor would block, the
// loop waits for it instead of taking the pause for the end of the input or a lost reader.
bool attendiDescrittore(int fd, short eventi) {
    pollfd atteso{fd, eventi, 0};
    return ::poll(&atteso, 1, -1) > 0 || errno == EINTR;
}

bool inAttesa(int errore) { return errore == EAGAIN || errore == EWOULDBLOCK; }

// One line read with getline, which keeps embedded NUL bytes; the buffer is reused from
// line to line. A line interrupted by an empty non-blocking pipe is completed after the
// wait, in a second buffer, unless the process was asked to end meanwhile.
class LettoreRighe {
public:
    LettoreRighe(std::FILE* ingresso, std::function<bool()> fine) : ingresso_(ingresso), fine_(std::move(fine)) {}
    ~LettoreRighe() { std::free(dati_); }
    LettoreRighe(const LettoreRighe&) = delete;
    LettoreRighe& operator=(const LettoreRighe&) = delete;

    std::optional<std::string_view> prossima() {
        riga_.clear();
        for (bool prima = true;; prima = false) {
            errno = 0;
            const ssize_t letti = ::getline(&dati_, &capacita_, ingresso_);
            const int errore = errno;
            const std::string_view parte(dati_, letti > 0 ? static_cast<std::size_t>(letti) : 0);
            const bool interrotta = std::ferror(ingresso_) && inAttesa(errore);
            if (prima && !interrotta) return letti > 0 ? std::optional(parte) : std::nullopt;
            riga_.append(parte);
            if (!interrotta) return riga_.empty() ? std::nullopt : std::optional<std::string_view>(riga_);
            std::clearerr(ingresso_);
            // A signal interrupts this wait as it interrupts a blocking read: no more lines.
            pollfd atteso{::fileno(ingresso_), POLLIN, 0};
            if (::poll(&atteso, 1, -1) <= 0 || fine_()) return std::nullopt;
        }
    }

private:
    std::FILE* ingresso_;
    std::function<bool()> fine_;
    char* dati_ = nullptr;
    std::size_t capacita_ = 0;
    std::string riga_;
};

bool scriviDescrittore(int fd, std::string_view dati) {
    while (!dati.empty()) {
        const ssize_t scritti = ::write(fd, dati.data(), dati.size());
        if (scritti > 0)
            dati.remove_prefix(static_cast<std::size_t>(scritti));
        else if (scritti < 0 && errno == EINTR)
            continue;
        else if (!(scritti < 0 && inAttesa(errno) && attendiDescrittore(fd, POLLOUT)))
            return false;
    }
    return true;
}

}  // namespace

Valore esito(Contesto& contesto, const Valore& richiesta, const Esecutore& esecutore) {
    Valore risposta = Valore::object();
    try {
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

// A stream with a descriptor is written straight to it, so that a pipe that would block
// leaves no half-written buffer behind; a stream in memory goes through stdio.
bool scriviRiga(std::FILE* uscita, std::string_view riga) {
    const int fd = ::fileno(uscita);
    if (fd < 0) return std::fwrite(riga.data(), 1, riga.size(), uscita) == riga.size() && std::fflush(uscita) == 0;
    return std::fflush(uscita) == 0 && scriviDescrittore(fd, riga);
}

std::string rispondi(Contesto& contesto, std::string_view riga) { return rispondi(contesto, riga, esegui); }

std::string rispondi(Contesto& contesto, std::string_view riga, const Esecutore& esecutore) {
    contesto.piattaforma.nuovaRichiesta();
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

// A request to end (a signal) ends the loop after the reply in progress, or interrupts the
// wait for the next line; the caller then lets go of the platform, which restores the desktop.
int cicloRichieste(Contesto& contesto, std::FILE* ingresso, std::FILE* uscita, const Esecutore& esecutore) {
    LettoreRighe righe(ingresso, [&] { return contesto.piattaforma.daTerminare(); });
    while (!contesto.piattaforma.daTerminare()) {
        const auto riga = righe.prossima();
        if (!riga || contesto.piattaforma.daTerminare()) return 0;
        std::string risposta = rispondi(contesto, *riga, esecutore);
        risposta.push_back('\n');
        if (!scriviRiga(uscita, risposta)) return 0;
        contesto.piattaforma.dopoRisposta();
    }
    return 0;
}

}  // namespace controllo
