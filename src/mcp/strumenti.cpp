#include "mcp/strumenti.h"

#include <algorithm>

#include "base/errore.h"
#include "base/lettori.h"
#include "inventory/unicode.h"
#include "protocol/scrittura.h"

namespace controllo::mcp {

namespace {

Valore testuale(const char* descrizione) { return {{"type", "string"}, {"description", descrizione}}; }

Valore millesimi(const char* descrizione) {
    return {{"type", "number"}, {"minimum", 0}, {"maximum", 1000}, {"description", descrizione}};
}

const char* const descrizioneProgramma =
    "La chiave del programma su cui agire, esattamente come la riporta lo strumento «programmi» (per esempio "
    "\"linux:exec:/usr/bin/xterm\"). Sono ammessi solo i programmi che la persona ha consentito nella "
    "configurazione: per gli altri lo strumento fallisce.";
const char* const descrizioneFinestra =
    "Facoltativo. Il numero di una finestra del programma (il campo \"id\" di «finestre»): si agisce sulle "
    "finestre del programma che le stanno davanti e su quella. Senza, su tutte le finestre visibili del programma.";
const char* const descrizioneAvvio =
    "Facoltativo. Il percorso con cui il programma si apre (il campo \"avvio\" di «programmi»), se va aperto "
    "perché non è in esecuzione.";

// The properties every targeted tool shares, with the tool's own added.
Valore conTarget(Valore proprie) {
    Valore proprieta = {
        {"programma", testuale(descrizioneProgramma)},
        {"finestra",
         {{"type", "integer"}, {"minimum", 0}, {"maximum", 4294967295.0}, {"description", descrizioneFinestra}}},
        {"avvio", testuale(descrizioneAvvio)}};
    for (auto& [chiave, valore] : proprie.items()) proprieta[chiave] = std::move(valore);
    return proprieta;
}

Valore ingresso(Valore proprieta, std::vector<std::string> richieste) {
    Valore schema = {{"type", "object"}, {"properties", std::move(proprieta)}, {"additionalProperties", false}};
    if (!richieste.empty()) schema["required"] = std::move(richieste);
    return schema;
}

Valore uscita(Valore proprieta, std::vector<std::string> richieste) {
    return {{"type", "object"}, {"properties", std::move(proprieta)}, {"required", std::move(richieste)}};
}

Valore elencoDi(Valore elemento, const char* descrizione) {
    return {{"type", "array"}, {"items", std::move(elemento)}, {"description", descrizione}};
}

const Valore& programmaDescritto() {
    static const Valore schema = {
        {"type", "object"},
        {"properties",
         {{"nome", {{"type", "string"}}}, {"chiave", {{"type", "string"}}}, {"avvio", {{"type", "string"}}}}},
        {"description", "Il programma: nome, chiave e percorso di avvio."}};
    return schema;
}

Valore finestraDescritta(const char* descrizione) {
    return {{"type", "object"},
            {"description", descrizione},
            {"properties",
             {{"id", {{"type", "string"}}},
              {"processo", {{"type", "integer"}}},
              {"nome", {{"type", "string"}}},
              {"titolo", {{"type", "string"}}},
              {"ruolo", {{"type", "string"}}},
              {"x", {{"type", "number"}}},
              {"y", {{"type", "number"}}},
              {"larghezza", {{"type", "number"}}},
              {"altezza", {{"type", "number"}}},
              {"programma", programmaDescritto()}}}};
}

struct Annotazioni {
    bool soloLettura;
    bool distruttivo;
};

Valore strumento(const char* nome, const char* titolo, const char* descrizione, Valore schemaIngresso,
                 Valore schemaUscita, Annotazioni a) {
    return {{"name", nome},
            {"title", titolo},
            {"description", descrizione},
            {"inputSchema", std::move(schemaIngresso)},
            {"outputSchema", std::move(schemaUscita)},
            {"annotations",
             {{"title", titolo},
              {"readOnlyHint", a.soloLettura},
              {"destructiveHint", a.distruttivo},
              {"idempotentHint", a.soloLettura},
              {"openWorldHint", false}}}};
}

constexpr Annotazioni lettura{true, false};
constexpr Annotazioni modifica{false, false};
constexpr Annotazioni input{false, true};

Valore vuoto() { return Valore::object(); }

Valore costruisciElenco() {
    Valore elenco = Valore::array();
    elenco.push_back(strumento(
        "programmi", "Programmi in esecuzione",
        "Elenca i programmi in esecuzione sul desktop: per ciascuno il nome, la chiave da usare negli altri "
        "strumenti e se la persona l'ha consentito. Non mostra i titoli delle finestre. Usalo per primo, per "
        "trovare la chiave del programma su cui agire.",
        ingresso(vuoto(), {}),
        uscita(
            {{"programmi", elencoDi({{"type", "object"},
                                     {"properties",
                                      {{"nome", {{"type", "string"}}},
                                       {"chiave", {{"type", "string"}}},
                                       {"consentito", {{"type", "boolean"}}},
                                       {"attivo", {{"type", "boolean"}}},
                                       {"avvio", {{"type", "string"}}}}},
                                     {"required", {"nome", "chiave", "consentito"}}},
                                    "I programmi in esecuzione; \"attivo\" e \"avvio\" solo per quelli consentiti.")}},
            {"programmi"}),
        lettura));
    elenco.push_back(
        strumento("finestre", "Finestre dei programmi consentiti",
                  "Elenca le finestre visibili dei programmi consentiti, dalla più avanti alla più indietro: numero "
                  "(\"id\"), titolo, ruolo, posizione e dimensioni in punti dello schermo, e il programma a cui "
                  "appartengono. Le finestre degli altri programmi non compaiono.",
                  ingresso(vuoto(), {}),
                  uscita({{"finestre", elencoDi(finestraDescritta("Una finestra."), "Le finestre, dalla più avanti.")}},
                         {"finestre"}),
                  lettura));
    elenco.push_back(strumento(
        "identifica", "Identifica un programma",
        "Dice quale programma si aprirebbe da un percorso (un'applicazione o un eseguibile): il suo nome e la "
        "chiave con cui consentirlo e usarlo. Non apre niente.",
        ingresso({{"avvio", testuale("Il percorso del programma, per esempio \"/usr/bin/xterm\".")}}, {"avvio"}),
        uscita({{"programma", programmaDescritto()}}, {"programma"}), lettura));
    elenco.push_back(
        strumento("posizione", "Posizione della finestra",
                  "Dice dove si trova la finestra principale di un programma consentito: posizione e dimensioni in "
                  "punti dello schermo, titolo e ruolo.",
                  ingresso(conTarget(vuoto()), {"programma"}),
                  uscita({{"finestra", finestraDescritta("La finestra principale, sull'area di tutto il suo gruppo.")}},
                         {"finestra"}),
                  lettura));
    elenco.push_back(
        strumento("apri", "Apri il programma",
                  "Apre un programma consentito, o lo porta in primo piano se è già aperto. Per un programma che non è "
                  "in esecuzione serve \"avvio\".",
                  ingresso(conTarget(vuoto()), {"programma"}), uscita(vuoto(), {}), modifica));
    elenco.push_back(strumento(
        "attiva", "Porta in primo piano",
        "Porta in primo piano un programma consentito e in esecuzione, con le sue finestre davanti alle altre.",
        ingresso(conTarget(vuoto()), {"programma"}), uscita(vuoto(), {}), modifica));
    elenco.push_back(strumento(
        "cattura", "Cattura le finestre",
        "Fotografa le finestre di un programma consentito e restituisce l'immagine JPEG, senza i pixel di altri "
        "programmi, con le dimensioni dell'immagine e la descrizione delle finestre. Con \"segnoX\" e "
        "\"segnoY\" disegna un anello in quel punto, per controllare dove cadrebbe un clic prima di farlo.",
        ingresso(conTarget({{"segnoX", millesimi("Facoltativo. Dove disegnare l'anello, in millesimi della "
                                                 "larghezza del gruppo di finestre dal bordo sinistro (0-1000).")},
                            {"segnoY", millesimi("Facoltativo. Dove disegnare l'anello, in millesimi dell'altezza "
                                                 "del gruppo di finestre dal bordo superiore (0-1000).")}}),
                 {"programma"}),
        uscita({{"larghezza", {{"type", "integer"}, {"description", "Larghezza dell'immagine in pixel."}}},
                {"altezza", {{"type", "integer"}, {"description", "Altezza dell'immagine in pixel."}}},
                {"mime", {{"type", "string"}}},
                {"programma", programmaDescritto()},
                {"finestra", finestraDescritta("La finestra principale, sull'area di tutto il gruppo catturato.")},
                {"finestre", elencoDi(finestraDescritta("Una finestra."), "Le finestre catturate, dalla più avanti.")}},
               {"larghezza", "altezza", "mime"}),
        lettura));
    elenco.push_back(strumento(
        "mouse", "Usa il mouse",
        "Un'azione del mouse in un punto delle finestre di un programma consentito, che viene prima portato in "
        "primo piano. I punti sono millesimi del gruppo di finestre del programma (quello che «cattura» "
        "mostra): x da 0 (bordo sinistro) a 1000 (bordo destro), y da 0 (bordo superiore) a 1000 (bordo "
        "inferiore). Il puntatore torna dov'era, tranne dopo \"muovi\". Si ferma se la persona usa mouse o "
        "tastiera o se un altro programma passa in primo piano.",
        ingresso(conTarget({{"azione",
                             {{"type", "string"},
                              {"enum", {"clic", "destro", "doppio", "muovi", "trascina", "scorri"}},
                              {"description",
                               "\"clic\" (tasto sinistro), \"destro\", \"doppio\" (doppio clic), \"muovi\" (solo "
                               "sposta il puntatore), \"trascina\" (da x,y ad aX,aY col tasto sinistro "
                               "premuto), \"scorri\" (la rotella, di deltaX e deltaY)."}}},
                            {"x", millesimi("Il punto, in millesimi della larghezza dal bordo sinistro (0-1000).")},
                            {"y", millesimi("Il punto, in millesimi dell'altezza dal bordo superiore (0-1000).")},
                            {"aX", millesimi("Solo per \"trascina\": dove lasciare, in millesimi della larghezza.")},
                            {"aY", millesimi("Solo per \"trascina\": dove lasciare, in millesimi dell'altezza.")},
                            {"deltaX",
                             {{"type", "integer"},
                              {"description",
                               "Solo per \"scorri\": scorrimento orizzontale in pixel, "
                               "positivo verso sinistra."}}},
                            {"deltaY",
                             {{"type", "integer"},
                              {"description",
                               "Solo per \"scorri\": scorrimento verticale in pixel, "
                               "positivo verso l'alto."}}}}),
                 {"programma", "azione", "x", "y"}),
        uscita(vuoto(), {}), input));
    elenco.push_back(
        strumento("digita", "Digita un testo",
                  "Scrive un testo nel programma consentito, che viene prima portato in primo piano, carattere per "
                  "carattere come da tastiera (da 1 a 20.000 caratteri, qualsiasi lingua). Si ferma se la persona usa "
                  "mouse o tastiera o se un altro programma passa in primo piano. Con un progressToken riporta "
                  "l'avanzamento; si può annullare mentre scrive.",
                  ingresso(conTarget({{"testo",
                                       {{"type", "string"},
                                        {"minLength", 1},
                                        {"maxLength", 20000},
                                        {"description", "Il testo da scrivere; \"\\n\" va a capo."}}}}),
                           {"programma", "testo"}),
                  uscita(vuoto(), {}), input));
    elenco.push_back(
        strumento("tasti", "Premi una combinazione di tasti",
                  "Preme una combinazione di tasti nel programma consentito, che viene prima portato in primo piano: i "
                  "modificatori (\"command\", \"control\", \"alt\", \"shift\") e per ultimo un tasto: una lettera, una "
                  "cifra, \"enter\", \"tab\", \"spazio\", \"backspace\", \"esc\", \"delete\", \"home\", \"end\", "
                  "\"pageup\", \"pagedown\", \"sinistra\", \"destra\", \"su\", \"giu\" o da \"f1\" a \"f12\".",
                  ingresso(conTarget({{"tasti",
                                       {{"type", "array"},
                                        {"items", {{"type", "string"}}},
                                        {"minItems", 1},
                                        {"description", "La combinazione, per esempio [\"control\", \"s\"]."}}}}),
                           {"programma", "tasti"}),
                  uscita(vuoto(), {}), input));
    elenco.push_back(strumento(
        "richiedi-schermo", "Chiedi il permesso dello schermo",
        "Chiede al sistema il permesso di registrare lo schermo, che serve a «cattura», e dice se è concesso. "
        "Il sistema può mostrare una richiesta alla persona.",
        ingresso(vuoto(), {}),
        uscita({{"concesso", {{"type", "boolean"}, {"description", "Se il permesso è concesso."}}}}, {"concesso"}),
        modifica));
    return elenco;
}

bool mirato(std::string_view nome) {
    return nome != "programmi" && nome != "finestre" && nome != "identifica" && nome != "richiedi-schermo";
}

const Valore* schemaDi(std::string_view nome) {
    for (const auto& s : elencoStrumenti())
        if (s["name"].get_ref<const std::string&>() == nome) return &s;
    return nullptr;
}

bool consentito(const Piattaforma& piattaforma, const std::vector<std::string>& consentiti, const std::string& chiave) {
    return std::any_of(consentiti.begin(), consentiti.end(),
                       [&](const std::string& c) { return stessaChiave(piattaforma, c, chiave); });
}

// Every running program, but only what an allowed one's entry says beyond its name and key.
Valore programmiConsentiti(const Piattaforma& piattaforma, Valore risultato,
                           const std::vector<std::string>& consentiti) {
    Valore elenco = Valore::array();
    for (auto& p : risultato["programmi"]) {
        const std::string chiave = testo(p, "chiave");
        const bool ammesso = consentito(piattaforma, consentiti, chiave);
        Valore voce = {{"nome", testo(p, "nome")}, {"chiave", chiave}, {"consentito", ammesso}};
        if (ammesso) {
            if (const auto* attivo = campo(p, "attivo")) voce["attivo"] = *attivo;
            if (const auto* avvio = campo(p, "avvio"); avvio && avvio->is_string()) voce["avvio"] = *avvio;
        }
        elenco.push_back(std::move(voce));
    }
    return {{"programmi", std::move(elenco)}};
}

Valore finestreConsentite(const Piattaforma& piattaforma, Valore risultato,
                          const std::vector<std::string>& consentiti) {
    Valore elenco = Valore::array();
    for (auto& f : risultato["finestre"]) {
        const auto* programma = campo(f, "programma");
        if (programma && consentito(piattaforma, consentiti, testo(*programma, "chiave")))
            elenco.push_back(std::move(f));
    }
    return {{"finestre", std::move(elenco)}};
}

Valore fallito(const Valore& esito) {
    return {{"content", {{{"type", "text"}, {"text", testo(esito, "errore")}}}},
            {"isError", true},
            {"_meta", {{"codice", testo(esito, "codice")}}}};
}

Valore riuscito(Valore strutturato, std::optional<Valore> immagine) {
    Valore contenuto = {{{"type", "text"}, {"text", jsonCompatto(strutturato)}}};
    if (immagine) contenuto.push_back(std::move(*immagine));
    return {{"content", std::move(contenuto)}, {"structuredContent", std::move(strutturato)}};
}

}  // namespace

const Valore& elencoStrumenti() {
    static const Valore elenco = costruisciElenco();
    return elenco;
}

bool strumentoNoto(std::string_view nome) { return schemaDi(nome) != nullptr; }

Valore richiestaDa(std::string_view nome, const Valore& argomenti, const std::vector<std::string>& consentiti) {
    const Valore& proprieta = (*schemaDi(nome))["inputSchema"]["properties"];
    Valore richiesta = {{"comando", nome}};
    for (const auto& [chiave, valore] : argomenti.items()) {
        if (!proprieta.contains(chiave))
            throw Errore{"argomento", "Lo strumento «" + std::string(nome) + "» non ha l'argomento «" + chiave + "»."};
        richiesta[chiave] = valore;
    }
    if (!mirato(nome)) return richiesta;
    const auto* programma = campo(argomenti, "programma");
    if (!programma || !programma->is_string() || programma->get_ref<const std::string&>().empty())
        throw Errore{"programma",
                     "Manca il programma: indica in \"programma\" la sua chiave, come la riporta «programmi»."};
    richiesta["consentiti"] = consentiti;
    return richiesta;
}

Valore risultatoStrumento(Piattaforma& piattaforma, std::string_view nome, Valore esito,
                          const std::vector<std::string>& consentiti) {
    if (!esito.value("ok", false)) return fallito(esito);
    esito.erase("ok");
    if (nome == "programmi") return riuscito(programmiConsentiti(piattaforma, std::move(esito), consentiti), {});
    if (nome == "finestre") return riuscito(finestreConsentite(piattaforma, std::move(esito), consentiti), {});
    if (nome != "cattura" || !esito.contains("immagine")) return riuscito(std::move(esito), {});
    Valore immagine = {{"type", "image"}, {"data", std::move(esito["immagine"])}, {"mimeType", testo(esito, "mime")}};
    esito.erase("immagine");
    return riuscito(std::move(esito), std::move(immagine));
}

}  // namespace controllo::mcp
