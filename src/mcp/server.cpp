#include "mcp/server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "base/errore.h"
#include "base/lettori.h"
#include "base/utf8.h"
#include "mcp/strumenti.h"
#include "protocol/scrittura.h"

namespace controllo::mcp {

namespace {

constexpr const char* versioneRecente = "2025-11-25";
constexpr const char* versioniNote[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

constexpr int erroreAnalisi = -32700;
constexpr int richiestaNonValida = -32600;
constexpr int metodoSconosciuto = -32601;
constexpr int parametriNonValidi = -32602;

// A text of a few thousand characters is typed in seconds: a notification every 200 of them
// keeps a client's progress moving without a line per key.
constexpr std::size_t caratteriFraAvanzamenti = 200;

constexpr const char* istruzioni =
    "Questo server controlla il desktop della persona: elenca programmi e finestre, fotografa le finestre e "
    "usa mouse e tastiera, ma solo nei programmi che la persona ha consentito nella configurazione del client "
    "(opzione --consenti). Comincia da «programmi» per conoscere le chiavi e quali programmi sono consentiti; "
    "«cattura» mostra le finestre, e i punti di «mouse» sono millesimi (0-1000) del gruppo di finestre che la "
    "cattura mostra. Ogni azione si ferma se la persona usa mouse o tastiera o se il programma non è più in "
    "primo piano: in quel caso aspetta e riprova. I messaggi di errore sono per la persona: riportali così "
    "come sono.";

std::string versioneAccettata(const Valore& parametri) {
    const std::string chiesta = testo(parametri, "protocolVersion");
    for (const char* v : versioniNote)
        if (chiesta == v) return chiesta;
    return versioneRecente;
}

Valore risposta(const Valore& id, Valore risultato) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(risultato)}};
}

Valore rifiuto(const Valore& id, int codice, std::string messaggio) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", codice}, {"message", std::move(messaggio)}}}};
}

// A tool call waiting for its turn or running; its stop is asked by a cancellation.
struct Chiamata {
    Valore id;
    std::string nome;
    Valore argomenti;
    std::optional<Valore> gettone;
    std::stop_source arresto;
};

// Ids as their JSON text, so that 7 and "7" stay two requests.
std::string chiaveId(const Valore& id) { return jsonCompatto(id); }

// What the reader thread and the thread that runs the tools share.
class Canale {
public:
    explicit Canale(std::FILE* uscita) : uscita_(uscita) {}

    // One message on one line; false once the reader of the output has gone.
    bool scrivi(const Valore& messaggio) {
        std::string riga = jsonCompatto(messaggio);
        riga.push_back('\n');
        const std::lock_guard blocco(scrittura_);
        if (chiusa_) return false;
        if (!scriviRiga(uscita_, riga)) chiusa_ = true;
        return !chiusa_;
    }

    bool uscitaChiusa() {
        const std::lock_guard blocco(scrittura_);
        return chiusa_;
    }

    void accoda(Chiamata chiamata) {
        const std::lock_guard blocco(stato_);
        attese_[chiaveId(chiamata.id)] = chiamata.arresto;
        coda_.push_back(std::move(chiamata));
        segnale_.notify_one();
    }

    // A request still waiting or running stops; one already answered, or unknown, is left alone.
    void annulla(const Valore& id) {
        const std::lock_guard blocco(stato_);
        if (const auto it = attese_.find(chiaveId(id)); it != attese_.end()) it->second.request_stop();
    }

    // The input has ended: what is queued is still carried out. Asked to end: nothing more is.
    void chiudi(bool subito) {
        const std::lock_guard blocco(stato_);
        finito_ = true;
        if (subito) coda_.clear();
        segnale_.notify_one();
    }

    std::optional<Chiamata> prossima() {
        std::unique_lock blocco(stato_);
        segnale_.wait(blocco, [&] { return finito_ || !coda_.empty(); });
        if (coda_.empty()) return std::nullopt;
        Chiamata chiamata = std::move(coda_.front());
        coda_.pop_front();
        return chiamata;
    }

    // A call that ends is no longer cancellable; true when it was cancelled before it ended,
    // and then it gets no reply.
    bool concludi(const Chiamata& chiamata) {
        const std::lock_guard blocco(stato_);
        attese_.erase(chiaveId(chiamata.id));
        return chiamata.arresto.stop_requested();
    }

private:
    std::FILE* uscita_;
    std::mutex scrittura_;
    bool chiusa_ = false;
    std::mutex stato_;
    std::condition_variable segnale_;
    std::deque<Chiamata> coda_;
    std::map<std::string, std::stop_source> attese_;
    bool finito_ = false;
};

bool idValido(const Valore& id) { return id.is_string() || id.is_number_integer() || id.is_number_unsigned(); }

Valore parametriDi(const Valore& messaggio) {
    const auto* parametri = campo(messaggio, "params");
    return parametri && parametri->is_object() ? *parametri : Valore::object();
}

// A tools/call that names a known tool with object arguments is queued; anything else is
// answered here.
void chiamaStrumento(Canale& canale, const Valore& id, const Valore& messaggio) {
    const auto* parametri = campo(messaggio, "params");
    if (!parametri || !parametri->is_object())
        return static_cast<void>(canale.scrivi(rifiuto(id, parametriNonValidi, "Parametri mancanti.")));
    const auto* nome = campo(*parametri, "name");
    if (!nome || !nome->is_string() || !strumentoNoto(nome->get_ref<const std::string&>()))
        return static_cast<void>(
            canale.scrivi(rifiuto(id, parametriNonValidi, "Strumento sconosciuto: «" + testo(nome) + "».")));
    const auto* argomenti = campo(*parametri, "arguments");
    if (argomenti && !argomenti->is_null() && !argomenti->is_object())
        return static_cast<void>(
            canale.scrivi(rifiuto(id, parametriNonValidi, "Gli argomenti devono essere un oggetto JSON.")));
    Chiamata chiamata{id,
                      nome->get<std::string>(),
                      argomenti && argomenti->is_object() ? *argomenti : Valore::object(),
                      std::nullopt,
                      {}};
    if (const auto* meta = campo(*parametri, "_meta"))
        if (const auto* gettone = campo(*meta, "progressToken");
            gettone && (gettone->is_string() || gettone->is_number()))
            chiamata.gettone = *gettone;
    canale.accoda(std::move(chiamata));
}

void notifica(Canale& canale, const std::string& metodo, const Valore& messaggio) {
    if (metodo != "notifications/cancelled") return;
    const Valore parametri = parametriDi(messaggio);
    if (const auto* id = campo(parametri, "requestId"); id && idValido(*id)) canale.annulla(*id);
}

void richiesta(Canale& canale, const std::string& metodo, const Valore& id, const Valore& messaggio) {
    if (metodo == "tools/call") return chiamaStrumento(canale, id, messaggio);
    if (metodo == "initialize") {
        canale.scrivi(risposta(id, {{"protocolVersion", versioneAccettata(parametriDi(messaggio))},
                                    {"capabilities", {{"tools", Valore::object()}}},
                                    {"serverInfo", {{"name", "controllo"}, {"title", "controllo"}, {"version", "1.0"}}},
                                    {"instructions", istruzioni}}));
    } else if (metodo == "ping") {
        canale.scrivi(risposta(id, Valore::object()));
    } else if (metodo == "tools/list") {
        canale.scrivi(risposta(id, {{"tools", elencoStrumenti()}}));
    } else {
        canale.scrivi(rifiuto(id, metodoSconosciuto, "Metodo sconosciuto: «" + metodo + "»."));
    }
}

// Replies to the client's own requests of this server never come: the server asks nothing.
void messaggio(Canale& canale, std::string riga) {
    if (!utf8Valido(riga)) correggiUtf8(riga);
    Valore letto;
    try {
        letto = Valore::parse(riga);
    } catch (const std::exception&) {
        canale.scrivi(rifiuto(nullptr, erroreAnalisi, "La riga non è JSON valido."));
        return;
    }
    const auto* metodo = letto.is_object() ? campo(letto, "method") : nullptr;
    const auto* id = letto.is_object() ? campo(letto, "id") : nullptr;
    if (letto.is_object() && !metodo && (letto.contains("result") || letto.contains("error"))) return;
    if (!metodo || !metodo->is_string() || testo(letto, "jsonrpc") != "2.0" || (id && !idValido(*id))) {
        canale.scrivi(
            rifiuto(id && idValido(*id) ? *id : Valore(nullptr), richiestaNonValida, "Richiesta non valida."));
        return;
    }
    if (!id) return notifica(canale, metodo->get_ref<const std::string&>(), letto);
    richiesta(canale, metodo->get_ref<const std::string&>(), *id, letto);
}

bool soloSpazi(std::string_view riga) {
    return std::all_of(riga.begin(), riga.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// The reader thread: lines of the input until it ends, the process is asked to end or the
// loop lets it go.
class Lettore {
public:
    Lettore(Canale& canale, int ingresso, int fine) : canale_(canale), ingresso_(ingresso), fine_(fine) {
        if (::pipe2(sveglia_, O_CLOEXEC) != 0) sveglia_[0] = sveglia_[1] = -1;
        filo_ = std::thread([this] { leggi(); });
    }
    ~Lettore() {
        const char uno = 1;
        if (sveglia_[1] >= 0) [[maybe_unused]]
            const auto scritti = ::write(sveglia_[1], &uno, 1);
        filo_.join();
        for (const int fd : sveglia_)
            if (fd >= 0) ::close(fd);
    }
    Lettore(const Lettore&) = delete;
    Lettore& operator=(const Lettore&) = delete;

private:
    void leggi() {
        std::string dati;
        char blocco[65536];
        for (;;) {
            pollfd attesi[] = {{ingresso_, POLLIN, 0}, {fine_, POLLIN, 0}, {sveglia_[0], POLLIN, 0}};
            if (::poll(attesi, 3, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (attesi[1].revents || attesi[2].revents) return canale_.chiudi(true);
            if (!attesi[0].revents) continue;
            const ssize_t letti = ::read(ingresso_, blocco, sizeof blocco);
            if (letti < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (letti <= 0) break;
            dati.append(blocco, static_cast<std::size_t>(letti));
            righe(dati);
        }
        if (!soloSpazi(dati)) messaggio(canale_, std::move(dati));
        canale_.chiudi(false);
    }

    void righe(std::string& dati) {
        std::size_t inizio = 0;
        for (std::size_t fine; (fine = dati.find('\n', inizio)) != std::string::npos; inizio = fine + 1) {
            const std::string_view riga(dati.data() + inizio, fine - inizio);
            if (!soloSpazi(riga)) messaggio(canale_, std::string(riga));
        }
        dati.erase(0, inizio);
    }

    Canale& canale_;
    int ingresso_;
    int fine_;
    int sveglia_[2] = {-1, -1};
    std::thread filo_;
};

Valore esitoFallito(const Errore& e) { return {{"ok", false}, {"codice", e.codice}, {"errore", e.messaggio}}; }

// Progress goes out every so many characters and at the last one, never after a cancellation.
std::function<void(std::size_t, std::size_t)> avanzamento(Canale& canale, const Chiamata& chiamata) {
    if (!chiamata.gettone) return {};
    return [&canale, &chiamata, ultimo = std::size_t{0}](std::size_t fatti, std::size_t totale) mutable {
        if (fatti < totale && fatti - ultimo < caratteriFraAvanzamenti) return;
        ultimo = fatti;
        if (chiamata.arresto.stop_requested()) return;
        const Valore notifica = {{"jsonrpc", "2.0"},
                                 {"method", "notifications/progress"},
                                 {"params",
                                  {{"progressToken", *chiamata.gettone},
                                   {"progress", fatti},
                                   {"total", totale},
                                   {"message", std::to_string(fatti) + " caratteri su " + std::to_string(totale)}}}};
        // Nobody reads the output any more: nobody wants the rest of the text either.
        if (!canale.scrivi(notifica)) chiamata.arresto.request_stop();
    };
}

void eseguiChiamata(Contesto& contesto, Canale& canale, const Esecutore& esecutore, const OpzioniMcp& opzioni,
                    const Chiamata& chiamata) {
    Valore ottenuto;
    try {
        const Valore richiesta = richiestaDa(chiamata.nome, chiamata.argomenti, opzioni.consentiti);
        contesto.piattaforma.nuovaRichiesta();
        contesto.seguito = Seguito{chiamata.arresto.get_token(), avanzamento(canale, chiamata)};
        ottenuto = esito(contesto, richiesta, esecutore);
        contesto.seguito = Seguito{};
    } catch (const Errore& e) {
        ottenuto = esitoFallito(e);
    }
    Valore risultato = risultatoStrumento(contesto.piattaforma, chiamata.nome, std::move(ottenuto), opzioni.consentiti);
    if (canale.concludi(chiamata)) return;
    canale.scrivi(risposta(chiamata.id, std::move(risultato)));
}

}  // namespace

std::vector<std::string> consentitiDa(const std::vector<std::string>& argomenti) {
    std::vector<std::string> consentiti;
    for (std::size_t i = 1; i + 1 < argomenti.size(); ++i)
        if (argomenti[i] == "--consenti" && !argomenti[++i].empty()) consentiti.push_back(argomenti[i]);
    return consentiti;
}

int cicloMcp(Contesto& contesto, int ingresso, std::FILE* uscita, const Esecutore& esecutore,
             const OpzioniMcp& opzioni) {
    Canale canale(uscita);
    const Lettore lettore(canale, ingresso, opzioni.descrittoreFine);
    while (!contesto.piattaforma.daTerminare() && !canale.uscitaChiusa()) {
        const auto chiamata = canale.prossima();
        if (!chiamata) break;
        if (chiamata->arresto.stop_requested()) {
            canale.concludi(*chiamata);
            continue;
        }
        eseguiChiamata(contesto, canale, esecutore, opzioni, *chiamata);
        contesto.piattaforma.dopoRisposta();
    }
    return 0;
}

}  // namespace controllo::mcp
