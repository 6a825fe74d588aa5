#include "platform/simulata/desktop.h"

namespace controllo::simulata {

Desktop::Desktop(Modello m) : modello(std::move(m)) {}

Desktop::~Desktop() {
    {
        const std::lock_guard blocco(filiMutex_);
        chiuso_ = true;
    }
    daFare_.notify_one();
    if (filo_.joinable()) filo_.join();
}

// Completions run in order on one thread of the desktop, started with the first one. A
// completion may itself queue the next (the capture service asks for the picture from its
// content handler); the caller waits for the last one, never the worker.
void Desktop::altroFilo(std::function<void()> lavoro) {
    {
        const std::lock_guard blocco(filiMutex_);
        coda_.push_back(std::move(lavoro));
        if (!filo_.joinable()) filo_ = std::thread([this] { lavora(); });
    }
    daFare_.notify_one();
}

void Desktop::lavora() {
    std::unique_lock blocco(filiMutex_);
    while (true) {
        daFare_.wait(blocco, [this] { return chiuso_ || !coda_.empty(); });
        if (coda_.empty()) return;
        auto lavoro = std::move(coda_.front());
        coda_.pop_front();
        blocco.unlock();
        lavoro();
        blocco.lock();
    }
}

std::string Desktop::prefissoChiave() const { return "mac:"; }

std::string Desktop::identificatorePannelli() const { return "com.apple.appkit.xpc.openAndSavePanelService"; }

std::string Desktop::messaggioAccessibilita() const {
    return "Su macOS serve il permesso Accessibilità per Tamrin. Aprilo dalle impostazioni del controllo sul PC.";
}

std::string Desktop::messaggioSchermo() const {
    return "Su macOS serve il permesso Registrazione schermo per Tamrin. Aprilo dalle impostazioni del controllo "
           "sul PC.";
}

double Desktop::adesso() { return inSecondi(modello.orologio); }

namespace {

// Posted events are counted from the desktop's start.
bool avvenuto(const Accadimento& a, const Modello& m) {
    return (a.istante && m.orologio >= *a.istante) || (a.dopoEventi && m.eventiPostati >= *a.dopoEventi);
}

}  // namespace

bool Desktop::daTerminare() { return modello.fine && avvenuto(*modello.fine, modello); }

void Desktop::dormi(std::int64_t microsecondi) {
    if (modello.registra) modello.pause.push_back(microsecondi);
    if (microsecondi > 0) modello.orologio += microsecondi;
}

std::vector<Applicazione> Desktop::applicazioni() {
    std::vector<Applicazione> elenco;
    elenco.reserve(modello.programmi.size());
    for (const auto& p : modello.programmi) elenco.push_back(p.app);
    return elenco;
}

std::optional<Applicazione> Desktop::applicazione(std::int32_t pid) {
    for (const auto& p : modello.programmi)
        if (p.app.pid == pid) return p.app;
    return std::nullopt;
}

std::optional<std::int32_t> Desktop::frontale() {
    if (modello.furtoFuoco && avvenuto(modello.furtoFuoco->quando, modello)) {
        modello.frontale = modello.furtoFuoco->pid;
        modello.furtoFuoco.reset();
    }
    if (modello.frontale && applicazione(*modello.frontale)) return modello.frontale;
    return std::nullopt;
}

bool Desktop::afferrato(Dispositivo dispositivo) {
    return modello.presa && modello.presa->dispositivo == dispositivo && avvenuto(modello.presa->quando, modello);
}

bool Desktop::prendiTurno() {
    if (modello.turnoAltruiFino && modello.orologio < *modello.turnoAltruiFino) return false;
    ++modello.turniPresi;
    return true;
}

void Desktop::lasciaTurno() { ++modello.turniLasciati; }

void Desktop::attivaApplicazione(std::int32_t pid) {
    if (modello.registra) modello.attivazioni.push_back(pid);
    for (const auto& p : modello.programmi)
        if (p.app.pid == pid) {
            modello.frontale = p.frontaleDopoAttivazione.value_or(pid);
            portaDavanti(modello.finestre, *modello.frontale);
        }
}

// A path the scenario does not name opens fine when it is a running program's own,
// which the workspace then brings forward, and fails otherwise.
Lancio Desktop::esitoLancio(const std::string& percorso) const {
    for (const auto& l : modello.lanci)
        if (l.percorso == percorso) return l;
    for (const auto& p : modello.programmi)
        if (p.app.bundle == percorso || p.app.eseguibile == percorso) return Lancio{percorso};
    return Lancio{percorso, modello.erroreLancioPredefinito};
}

// A program opened by default configuration comes to the front; one already running is
// not started twice.
void Desktop::avviato(const Lancio& esito) {
    if (esito.programma && !applicazione(esito.programma->app.pid)) modello.programmi.push_back(*esito.programma);
    for (const auto& p : modello.programmi)
        if (p.app.bundle == esito.percorso || p.app.eseguibile == esito.percorso) modello.frontale = p.app.pid;
}

void Desktop::apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) {
    Lancio esito = esitoLancio(percorso);
    const Microsecondi richiesta = modello.orologio;
    altroFilo([this, esito = std::move(esito), richiesta, fatto = std::move(fatto)]() mutable {
        modello.orologio += esito.durata;
        if (!esito.errore) avviato(esito);
        if (modello.registra) modello.aperture.push_back(Apertura{esito.percorso, richiesta, modello.orologio});
        fatto(esito.errore);
    });
}

bool Desktop::accessibilitaConcessa() { return modello.accessibilita; }

bool Desktop::schermoConcesso() { return modello.schermo; }

bool Desktop::richiediSchermo() {
    ++modello.richiesteSchermo;
    if (modello.concessoSuRichiesta) modello.schermo = true;
    return modello.schermo;
}

}  // namespace controllo::simulata
