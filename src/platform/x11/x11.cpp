#include "platform/x11/x11.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/x11/lancio.h"

namespace controllo::x11 {

namespace {

constexpr auto freschezza = std::chrono::milliseconds(2);
constexpr int tentativiVerifica = 5;

// Who asks the window manager: a pager, so that focus-stealing prevention lets it through.
constexpr xcb_ewmh_client_source_type_t fonte = XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER;

Valore dizionario(const FinestraX& f, const std::string& proprietario) {
    return Valore{{chiaveNumero, f.id},
                  {chiavePid, f.pid},
                  {chiaveBounds,
                   {{latoX, f.area.x}, {latoY, f.area.y}, {latoLarghezza, f.area.larghezza}, {latoAltezza, f.area.altezza}}},
                  {chiaveAlfa, f.alfa},
                  {chiaveLivello, livello(f)},
                  {chiaveTitolo, f.titolo},
                  {chiaveProprietario, proprietario},
                  {chiaveSulloSchermo, true}};
}

// Window managers park helper windows outside the screen; those are not on screen.
bool sulloSchermo(const Connessione& x, const Rettangolo& r) {
    return r.larghezza > 0 && r.altezza > 0 && r.x < x.schermo->width_in_pixels && r.y < x.schermo->height_in_pixels &&
           r.x + r.larghezza > 0 && r.y + r.altezza > 0;
}

}  // namespace

std::unique_ptr<PiattaformaX11> PiattaformaX11::apri(const char* display, OpzioniX11 opzioni) {
    auto x = Connessione::apri(display);
    if (!x) return nullptr;
    // A server that stops answering while the backend starts counts as no display.
    try {
        std::unique_ptr<PiattaformaX11> p(new PiattaformaX11(std::move(x)));
        p->attivita_ = Attivita::avvia(display);
        if (opzioni.verificaSpecchio && !(p->verifica_ = Connessione::apri(display))) return nullptr;
        return p;
    } catch (const ServerMuto&) {
        return nullptr;
    }
}

PiattaformaX11::PiattaformaX11(std::unique_ptr<Connessione> x) : x_(std::move(x)), voci_(VociDesktop::diSistema()) {
    const std::uint32_t maschera = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x_->c, x_->radice, XCB_CW_EVENT_MASK, &maschera);
    catturatore_.prepara(*x_);
}

// The person finds the keyboard and the buttons as they were, whichever way the process ends.
PiattaformaX11::~PiattaformaX11() {
    try {
        rilasciaTenuti();
        digitazione_.ripristina(*x_);
    } catch (const ServerMuto&) {
    }
    catturatore_.chiudi(*x_);
    attivita_.reset();
    xcb_flush(x_->c);
}

bool PiattaformaX11::spenta() {
    if (!x_->morta()) return false;
    x_->estensioni = {};
    scansione_ = Scansione{};
    indice_.clear();
    spazio_ = std::vector<Applicazione>{};
    return true;
}

std::string PiattaformaX11::messaggioAccessibilita() const {
    if (x_->morta())
        return "Su Linux serve un display con l'estensione XTest per Tamrin: avvia il controllo in una sessione grafica.";
    return "Su Linux serve un display con l'estensione XTest per Tamrin: attivala nel server X del PC.";
}

std::string PiattaformaX11::messaggioSchermo() const {
    if (x_->morta())
        return "Su Linux serve un display con l'estensione Composite per Tamrin: avvia il controllo in una sessione "
               "grafica.";
    return "Su Linux serve un display con l'estensione Composite per Tamrin: attivala nel server X del PC.";
}

// One round trip every couple of milliseconds is enough: a listing asks about each window
// several times, and nothing a person or a program does lands in between.
void PiattaformaX11::raccogliEventi() {
    const auto ora = Orologio::now();
    if (ultimaSincronia_ && ora - *ultimaSincronia_ <= freschezza) return;
    x_->sincronizza();
    ultimaSincronia_ = ora;
    smaltisciEventi();
    if (spazio_ && !processi_.invariati()) spazio_.reset();
}

// True when some change of the windows came. Called after a round trip, which brought every
// event sent before it: the queue is read without touching the socket.
bool PiattaformaX11::smaltisciEventi() {
    bool cambiate = false;
    while (const Risposta<xcb_generic_event_t> e{xcb_poll_for_queued_event(x_->c)}) {
        switch (e->response_type & 0x7f) {
            case XCB_MAPPING_NOTIFY: mappa_.reset(); break;
            case 0: break;
            default:
                scansione_.reset();
                spazio_.reset();
                cambiate = true;
                break;
        }
    }
    return cambiate;
}

void PiattaformaX11::rileggi() {
    scansione_ = scansiona(*x_);
    indice_.clear();
    for (std::size_t i = 0; i < scansione_->finestre.size(); ++i) indice_.emplace(scansione_->finestre[i].id, i);
}

const Scansione& PiattaformaX11::specchio() {
    if (spenta()) return *scansione_;
    raccogliEventi();
    if (!scansione_) rileggi();
    else if (verifica_) verificaSpecchio();
    return *scansione_;
}

// The fresh reading goes through a connection of its own, so that the events it selects
// cannot mend the mirror's. When the mirror hears of a change meanwhile, the two readings
// may straddle it: both are taken again.
void PiattaformaX11::verificaSpecchio() {
    for (int volta = 0; volta < tentativiVerifica; ++volta) {
        const Scansione fresca = scansiona(*verifica_);
        while (const Risposta<xcb_generic_event_t> e{xcb_poll_for_event(verifica_->c)}) {}
        x_->sincronizza();
        ultimaSincronia_ = Orologio::now();
        if (smaltisciEventi()) {
            rileggi();
            continue;
        }
        if (const auto d = differenza(*scansione_, fresca)) throw std::runtime_error(erroreSpecchio + *d);
        return;
    }
}

const FinestraX* PiattaformaX11::nelloSpecchio(xcb_window_t finestra) {
    const auto& s = specchio();
    const auto i = indice_.find(finestra);
    return i == indice_.end() ? nullptr : &s.finestre[i->second];
}

std::int32_t PiattaformaX11::proprietario(xcb_window_t finestra) {
    if (const auto* f = nelloSpecchio(finestra)) return f->pid;
    return pidDi(*x_, finestra);
}

const std::vector<Applicazione>& PiattaformaX11::spazio() {
    const auto& s = specchio();
    if (!spazio_) spazio_ = applicazioniDa(s, voci_, processi_);
    return *spazio_;
}

const MappaTasti& PiattaformaX11::mappa() {
    raccogliEventi();
    if (!mappa_) mappa_ = MappaTasti::leggi(*x_);
    return *mappa_;
}

std::vector<Applicazione> PiattaformaX11::applicazioni() { return spazio(); }

std::optional<Applicazione> PiattaformaX11::applicazione(std::int32_t pid) {
    for (const auto& a : spazio())
        if (a.pid == pid) return a;
    return std::nullopt;
}

std::optional<std::int32_t> PiattaformaX11::frontale() {
    xcb_window_t finestra = specchio().attiva;
    if (finestra == XCB_WINDOW_NONE) {
        const auto fuoco = risposta<xcb_get_input_focus_reply_t>(*x_, xcb_get_input_focus(x_->c));
        if (fuoco && fuoco->focus != x_->radice && fuoco->focus > 1) finestra = fuoco->focus;
    }
    if (finestra == XCB_WINDOW_NONE) return std::nullopt;
    const auto pid = proprietario(finestra);
    if (pid <= 0) return std::nullopt;
    return pid;
}

std::vector<FinestraX> PiattaformaX11::finestreDi(std::int32_t pid, bool soloVisibili) {
    std::vector<FinestraX> sue;
    for (const auto& f : specchio().finestre)
        if (f.pid == pid && f.gestita && f.tipo != TipoFinestra::desktop && (f.visibile || !soloVisibili))
            sue.push_back(f);
    return sue;
}

void PiattaformaX11::attivaFinestra(xcb_window_t finestra) {
    bool gestore = false;
    for (auto c : leggiProprieta(*x_, chiediProprieta(*x_, x_->radice, x_->ewmh._NET_CLIENT_LIST)).valori32())
        gestore = gestore || c == finestra;
    if (gestore) {
        xcb_ewmh_request_change_active_window(&x_->ewmh, x_->numeroSchermo, finestra, fonte, XCB_CURRENT_TIME,
                                              XCB_WINDOW_NONE);
    } else {
        const std::uint32_t sopra = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x_->c, finestra, XCB_CONFIG_WINDOW_STACK_MODE, &sopra);
        xcb_set_input_focus(x_->c, XCB_INPUT_FOCUS_POINTER_ROOT, finestra, XCB_CURRENT_TIME);
    }
    xcb_flush(x_->c);
}

// The program's windows come forward in their own order, its frontmost one last and active.
void PiattaformaX11::attivaApplicazione(std::int32_t pid) {
    const auto sue = finestreDi(pid, true);
    if (sue.empty()) return;
    for (auto it = sue.rbegin(); it + 1 != sue.rend(); ++it)
        xcb_ewmh_request_restack_window(&x_->ewmh, x_->numeroSchermo, it->id, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE);
    attivaFinestra(sue.front().id);
}

void PiattaformaX11::apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) {
    if (spenta()) return fatto(std::string("Nessun desktop raggiungibile: non posso aprire programmi."));
    const auto comando = comandoPer(percorso);
    fatto(comando.errore ? comando.errore : avviaStaccato(comando.argomenti));
}

std::optional<Valore> PiattaformaX11::elencoFinestre() {
    if (spenta()) return std::nullopt;
    Valore elenco = Valore::array();
    for (const auto& f : specchio().finestre) {
        if (!f.visibile || f.tipo == TipoFinestra::desktop || f.pid <= 0 || !sulloSchermo(*x_, f.area)) continue;
        std::string proprietario = f.classe;
        if (proprietario.empty())
            if (const auto p = processi_.processo(f.pid)) proprietario = p->nome;
        elenco.push_back(dizionario(f, proprietario));
    }
    return elenco;
}

std::optional<Immagine> PiattaformaX11::immagineFinestra(std::uint32_t finestra) {
    return catturatore_.cattura(*x_, finestra, nelloSpecchio(finestra));
}

void PiattaformaX11::contenutoCondivisibile(CompletamentoContenuto fatto) { fatto(std::nullopt, std::nullopt); }

void PiattaformaX11::catturaFinestra(std::uint32_t, const ConfigurazioneCattura&, CompletamentoCattura fatto) {
    fatto(std::nullopt, std::nullopt);
}

}  // namespace controllo::x11
