#include "platform/x11/x11.h"

#include <poll.h>

#include <xcb/xinput.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "base/oggetti.h"
#include "platform/linux/lancio.h"

namespace controllo::x11 {

namespace {

constexpr auto freschezza = std::chrono::milliseconds(2);
// The checks before one key share one reading of the focus, however long the activity
// watcher's round trip beside it took; anything posted meanwhile ends it.
constexpr auto freschezzaFuoco = std::chrono::milliseconds(20);
constexpr int tentativiVerifica = 5;
constexpr auto attesaRisposta = std::chrono::milliseconds(1000);
constexpr auto attesaMenu = std::chrono::milliseconds(250);
// A program that has not drawn again what the server filled in its window's pixmap this long
// after it was asked to (an Expose event) is busy: its picture shows black there instead.
constexpr auto attesaRidisegno = std::chrono::milliseconds(250);

// Who asks the window manager: a pager, so that focus-stealing prevention lets it through.
constexpr xcb_ewmh_client_source_type_t fonte = XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER;

// Members in the dictionaries' own (sorted) order, so that none is searched for: a listing of
// thousands of windows builds one of these per window.
Valore dizionario(const FinestraX& f, std::string proprietario) {
    Valore bordi(Valore::value_t::object);
    membroInCoda(bordi, latoAltezza, f.area.altezza);
    membroInCoda(bordi, latoLarghezza, f.area.larghezza);
    membroInCoda(bordi, latoX, f.area.x);
    membroInCoda(bordi, latoY, f.area.y);
    Valore d(Valore::value_t::object);
    membroInCoda(d, chiaveAlfa, f.alfa);
    membroInCoda(d, chiaveBounds, std::move(bordi));
    membroInCoda(d, chiaveSulloSchermo, true);
    membroInCoda(d, chiaveLivello, livello(f));
    membroInCoda(d, chiaveTitolo, f.titolo);
    membroInCoda(d, chiaveNumero, f.id);
    membroInCoda(d, chiaveProprietario, std::move(proprietario));
    membroInCoda(d, chiavePid, f.pid);
    return d;
}

// Window managers park helper windows outside the screen; those are not on screen.
bool sulloSchermo(const Connessione& x, const Rettangolo& r) {
    return r.larghezza > 0 && r.altezza > 0 && r.x < x.schermo->width_in_pixels && r.y < x.schermo->height_in_pixels &&
           r.x + r.larghezza > 0 && r.y + r.altezza > 0;
}

// The processes with a window that counts: a window manager's client, or a window on screen.
std::map<std::int32_t, linuxcomune::Proprietario> proprietariDi(const Scansione& scansione) {
    std::map<std::int32_t, linuxcomune::Proprietario> esito;
    for (const auto& f : scansione.finestre) {
        if (f.pid <= 0 || f.tipo == TipoFinestra::desktop || (!f.gestita && !f.visibile)) continue;
        auto& p = esito[f.pid];
        p.gestita = p.gestita || f.gestita;
        if (p.classe.empty()) p.classe = f.classe;
    }
    return esito;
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

PiattaformaX11::PiattaformaX11(std::unique_ptr<Connessione> x)
    : x_(std::move(x)), voci_(linuxcomune::VociDesktop::diSistema()) {
    // Qt answers _NET_WM_PING to the root's StructureNotify listeners (and the window manager),
    // the others to its SubstructureNotify listeners.
    const std::uint32_t maschera =
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x_->c, x_->radice, XCB_CW_EVENT_MASK, &maschera);
    catturatore_.prepara(*x_);
}

// The person finds the keyboard and the buttons as they were, whichever way the process ends.
PiattaformaX11::~PiattaformaX11() {
    try {
        rilasciaTenuti();
        if (blocchiPersona_) rimettiBlocchi();
        digitazione_.ripristina(*x_, attesa());
    } catch (const ServerMuto&) {
    }
    catturatore_.chiudi(*x_);
    attivita_.reset();
    xcb_flush(x_->c);
}

// A server that ended hangs up the socket before any request notices: the descriptor tells
// without reading, so that no event is taken from the queue.
bool PiattaformaX11::displayPerso() {
    if (x_->morta()) return true;
    // The seam asks before every call: a round trip a moment ago already says the server is there.
    if (ultimaSincronia_ && Orologio::now() - *ultimaSincronia_ <= freschezza) return false;
    pollfd stato{xcb_get_file_descriptor(x_->c), 0, 0};
    return ::poll(&stato, 1, 0) > 0 && (stato.revents & (POLLHUP | POLLERR)) != 0;
}

std::string PiattaformaX11::messaggioAccessibilita() const {
    return "Su Linux serve un display con l'estensione XTest per Tamrin: attivala nel server X del PC.";
}

std::string PiattaformaX11::messaggioSchermo() const {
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
}

xcb_window_t PiattaformaX11::fuocoAttuale() {
    const auto ora = Orologio::now();
    if (fuocoLetto_ && ora - fuocoLetto_->first <= freschezzaFuoco) return fuocoLetto_->second;
    const auto r = risposta<xcb_get_input_focus_reply_t>(*x_, xcb_get_input_focus(x_->c));
    const xcb_window_t fuoco = r ? r->focus : xcb_window_t{XCB_WINDOW_NONE};
    ultimaSincronia_ = ora;
    fuocoLetto_ = {{ora, fuoco}};
    smaltisciEventi();
    return fuoco;
}

// True when some change of the windows came. After a round trip, which brought every event sent
// before it, the queue is read without touching the socket; a wait for events reads the socket.
bool PiattaformaX11::smaltisciEventi(bool dalSocket) {
    bool cambiate = false;
    while (
        const Risposta<xcb_generic_event_t> e{dalSocket ? xcb_poll_for_event(x_->c) : xcb_poll_for_queued_event(x_->c)})
        cambiate = tratta(*e) || cambiate;
    return cambiate;
}

// A pid used again comes with new windows: the owners of the windows read again are looked
// at whole.
void PiattaformaX11::aggiorna() {
    specchio_.aggiornato(*x_);
    for (const auto pid : specchio_.pidRiletti()) processi_.rivedi(pid);
}

bool PiattaformaX11::tratta(const xcb_generic_event_t& e) {
    if (catturatore_.tratta(*x_, e)) return false;
    // Raw input comes only while a text is typed, and keeps coming for a moment after: it is
    // no change of the windows.
    if ((e.response_type & 0x7f) == XCB_GE_GENERIC && x_->estensioni.opcodeXinput &&
        reinterpret_cast<const xcb_ge_generic_event_t&>(e).extension == x_->estensioni.opcodeXinput) {
        const auto& g = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(e);
        if (grezziAscoltati_) notaGrezzo(Grezzo{g.event_type, g.detail});
        return false;
    }
    if (tastiera_ && e.response_type == tastiera_->eventoBase()) {
        mappaVecchia_ = true;
        return false;
    }
    switch (e.response_type & 0x7f) {
        case XCB_MAPPING_NOTIFY:
            mappaVecchia_ = true;
            return false;
        case 0:
            return false;
        case XCB_CLIENT_MESSAGE: {
            const auto& m = reinterpret_cast<const xcb_client_message_event_t&>(e);
            if (m.type == x_->ewmh.WM_PROTOCOLS && m.data.data32[0] == x_->ewmh._NET_WM_PING)
                pong_ = pong_ || m.data.data32[1] == ping_;
            return false;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
            notaFuoco(reinterpret_cast<const xcb_focus_in_event_t&>(e));
            return false;
        case XCB_MAP_NOTIFY:
            menuMappato_ = menuMappato_ || reinterpret_cast<const xcb_map_notify_event_t&>(e).override_redirect;
            break;
        case XCB_CONFIGURE_NOTIFY:
            // The root's own size: the screen's, which the listing takes from the setup.
            if (reinterpret_cast<const xcb_configure_notify_event_t&>(e).window == x_->radice) return false;
            break;
        default:
            break;
    }
    if (!specchio_.tratta(*x_, e)) return false;
    spazio_.reset();
    return true;
}

const Scansione& PiattaformaX11::specchio() {
    raccogliEventi();
    aggiorna();
    if (verifica_) verificaSpecchio();
    return specchio_.scansione();
}

// The fresh reading goes through a connection of its own, so that the events it selects
// cannot mend the mirror's, and under a grab of the server, so that it is one moment's: a
// window destroyed between two of its requests would otherwise leave its id to the next
// client's window, read as if it were the first. When the mirror hears of a change meanwhile,
// the two readings may straddle it: both are taken again.
void PiattaformaX11::verificaSpecchio() {
    for (int volta = 0; volta < tentativiVerifica; ++volta) {
        const Scansione fresca = [this] {
            const ServerFermo fermo(*verifica_);
            return scansiona(*verifica_);
        }();
        while (const Risposta<xcb_generic_event_t> e{xcb_poll_for_event(verifica_->c)}) {
        }
        x_->sincronizza();
        ultimaSincronia_ = Orologio::now();
        if (smaltisciEventi()) {
            aggiorna();
            continue;
        }
        if (const auto d = differenza(specchio_.scansione(), fresca)) throw std::runtime_error(erroreSpecchio + *d);
        return;
    }
}

const FinestraX* PiattaformaX11::nelloSpecchio(xcb_window_t finestra) {
    specchio();
    return specchio_.finestra(finestra);
}

std::int32_t PiattaformaX11::proprietario(xcb_window_t finestra) {
    if (const auto* f = nelloSpecchio(finestra)) return f->pid;
    return pidDi(*x_, finestra);
}

const std::vector<Applicazione>& PiattaformaX11::spazio() {
    const auto& s = specchio();
    if (!spazio_) spazio_ = linuxcomune::applicazioniDi(proprietariDi(s), voci_, processi_);
    return *spazio_;
}

// What is asked of the programs is looked at once in each request: every owner's executable
// when all of them are asked for, one owner's when one is.
const std::vector<Applicazione>& PiattaformaX11::programmi() {
    spazio();
    if (!processi_.invariati()) spazio_.reset();
    return spazio();
}

// While a text is typed the map is the helper's own: it is read again only afterwards.
Tastiera* PiattaformaX11::tastiera() {
    if (!digitazione_.inCorso()) raccogliEventi();
    if (!tastiera_) {
        tastiera_ = Tastiera::apri(*x_);
        mappaVecchia_ = false;
        statoLetto_ = true;
    } else if (mappaVecchia_ && !digitazione_.inCorso()) {
        tastiera_->rileggiMappa(*x_);
        mappaVecchia_ = false;
        statoLetto_ = true;
    } else if (!statoLetto_) {
        tastiera_->rileggiStato(*x_);
        statoLetto_ = true;
    }
    return tastiera_.get();
}

std::optional<xcb_window_t> PiattaformaX11::finestraDaSondare() {
    auto attiva = leggiProprieta(*x_, chiediProprieta(*x_, x_->radice, x_->ewmh._NET_ACTIVE_WINDOW)).valori32();
    xcb_window_t finestra = attiva.empty() ? xcb_window_t{XCB_WINDOW_NONE} : attiva.front();
    if (finestra == XCB_WINDOW_NONE) {
        const auto fuoco = risposta<xcb_get_input_focus_reply_t>(*x_, xcb_get_input_focus(x_->c));
        if (fuoco && fuoco->focus != x_->radice && fuoco->focus > 1) finestra = fuoco->focus;
    }
    if (finestra == XCB_WINDOW_NONE) return std::nullopt;
    for (auto a : leggiProprieta(*x_, chiediProprieta(*x_, finestra, x_->ewmh.WM_PROTOCOLS)).valori32())
        if (a == x_->ewmh._NET_WM_PING) return finestra;
    return std::nullopt;
}

bool PiattaformaX11::sonda(xcb_window_t finestra) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = finestra;
    m.type = x_->ewmh.WM_PROTOCOLS;
    m.data.data32[0] = x_->ewmh._NET_WM_PING;
    m.data.data32[1] = ++ping_;
    m.data.data32[2] = finestra;
    pong_ = false;
    xcb_send_event(x_->c, 0, finestra, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(x_->c);
    const auto limite = Orologio::now() + attesaRisposta;
    pollfd attesa{xcb_get_file_descriptor(x_->c), POLLIN, 0};
    while (!pong_ && Orologio::now() < limite && !xcb_connection_has_error(x_->c)) {
        ::poll(&attesa, 1, 5);
        smaltisciEventi(true);
    }
    return pong_;
}

void PiattaformaX11::attendiProgramma(std::int64_t riserva) {
    x_->sincronizza();
    const auto finestra = finestraDaSondare();
    if (finestra && sonda(*finestra)) return;
    const auto fine = ultimoTasto_.value_or(Orologio::now()) + std::chrono::microseconds(riserva);
    std::this_thread::sleep_until(fine);
}

void PiattaformaX11::attendiMenu() {
    xcb_flush(x_->c);
    while (!menuMappato_ && Orologio::now() < *menuAtteso_ + attesaMenu) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        smaltisciEventi(true);
    }
    menuAtteso_.reset();
}

std::vector<Applicazione> PiattaformaX11::applicazioni() { return programmi(); }

std::optional<Applicazione> PiattaformaX11::applicazione(std::int32_t pid) {
    spazio();
    if (!processi_.invariato(pid)) spazio_.reset();
    for (const auto& a : spazio())
        if (a.pid == pid) return a;
    return std::nullopt;
}

// Keys go to the focus window, which the window manager names as active only a moment after
// it moved, and which may be another client's child window inside the active one.
std::optional<std::int32_t> PiattaformaX11::frontale() {
    const xcb_window_t fuoco = fuocoAttuale();
    specchio();
    if (fuoco == XCB_WINDOW_NONE || fuoco == XCB_INPUT_FOCUS_POINTER_ROOT || fuoco == x_->radice) return std::nullopt;
    // A toolkit's focus window (GTK's) is not one the mirror reads, and its owner costs a round
    // trip: within a request an id names one window of one client, unless that client went away
    // and the focus with it.
    if (!proprietarioFuoco_ || proprietarioFuoco_->first != fuoco) proprietarioFuoco_ = {{fuoco, proprietario(fuoco)}};
    const auto pid = proprietarioFuoco_->second;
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

// A managed window on another desktop is brought back as a pager brings it: its desktop is made
// the current one first, then the window is activated, which also restores it when minimized.
void PiattaformaX11::attivaFinestra(xcb_window_t finestra) {
    const auto clienti = chiediProprieta(*x_, x_->radice, x_->ewmh._NET_CLIENT_LIST);
    const auto corrente = chiediProprieta(*x_, x_->radice, x_->ewmh._NET_CURRENT_DESKTOP);
    const auto suo = chiediProprieta(*x_, finestra, x_->ewmh._NET_WM_DESKTOP);
    bool gestore = false;
    for (auto c : leggiProprieta(*x_, clienti).valori32()) gestore = gestore || c == finestra;
    const auto ora = leggiProprieta(*x_, corrente).valori32();
    const auto scrivania = leggiProprieta(*x_, suo).valori32();
    if (gestore) {
        constexpr std::uint32_t tutte = 0xFFFFFFFF;
        if (!ora.empty() && !scrivania.empty() && scrivania[0] != tutte && scrivania[0] != ora[0])
            xcb_ewmh_request_change_current_desktop(&x_->ewmh, x_->numeroSchermo, scrivania[0], XCB_CURRENT_TIME);
        xcb_ewmh_request_change_active_window(&x_->ewmh, x_->numeroSchermo, finestra, fonte, XCB_CURRENT_TIME,
                                              XCB_WINDOW_NONE);
    } else {
        const std::uint32_t sopra = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x_->c, finestra, XCB_CONFIG_WINDOW_STACK_MODE, &sopra);
        xcb_set_input_focus(x_->c, XCB_INPUT_FOCUS_POINTER_ROOT, finestra, XCB_CURRENT_TIME);
    }
    xcb_flush(x_->c);
}

// The program is in front with a window on screen.
bool PiattaformaX11::davanti(std::int32_t pid) { return frontale() == pid && !finestreDi(pid, true).empty(); }

bool PiattaformaX11::attendiDavanti(std::int32_t pid) {
    const auto limite = Orologio::now() + attesaRisposta;
    pollfd attesa{xcb_get_file_descriptor(x_->c), POLLIN, 0};
    while (!davanti(pid)) {
        if (Orologio::now() >= limite || x_->morta()) return false;
        ::poll(&attesa, 1, 5);
    }
    return true;
}

// The program's windows come forward in their own order, its frontmost one last and active.
// With none on screen (all minimized, or on other desktops) its frontmost hidden window comes
// back, as a click on its taskbar button brings it, and the call waits for the window manager
// to show it.
void PiattaformaX11::attivaApplicazione(std::int32_t pid) {
    const auto sue = finestreDi(pid, true);
    if (sue.empty()) {
        const auto nascoste = finestreDi(pid, false);
        if (nascoste.empty()) return;
        const auto normale = std::find_if(nascoste.begin(), nascoste.end(),
                                          [](const FinestraX& f) { return f.tipo == TipoFinestra::normale; });
        attivaFinestra((normale != nascoste.end() ? *normale : nascoste.front()).id);
        attendiDavanti(pid);
        return;
    }
    for (auto it = sue.rbegin(); it + 1 != sue.rend(); ++it)
        xcb_ewmh_request_restack_window(&x_->ewmh, x_->numeroSchermo, it->id, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE);
    attivaFinestra(sue.front().id);
}

// As on the reference platform, opening a program that already runs brings it forward.
void PiattaformaX11::apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) {
    // A running program brought forward must show in front: otherwise nothing the person sees
    // changed, and the reply says so.
    std::optional<std::int32_t> portato;
    linuxcomune::apriOPortaAvanti(
        percorso, [this] { return programmi(); },
        [&](std::int32_t pid) {
            attivaApplicazione(pid);
            portato = pid;
        },
        [&](std::optional<std::string> errore) {
            if (!errore && portato && !attendiDavanti(*portato))
                errore = "Il programma è già aperto, ma la sua finestra non è venuta in primo piano.";
            fatto(std::move(errore));
        });
}

std::optional<ProgrammaAvviato> PiattaformaX11::programmaAvviato(const std::string& percorso) {
    return linuxcomune::programmaAvviatoDa(percorso);
}

std::optional<Valore> PiattaformaX11::elencoFinestre() {
    const auto& finestre = specchio().finestre;
    Valore elenco = Valore::array();
    elenco.get_ref<Valore::array_t&>().reserve(finestre.size());
    for (const auto& f : finestre) {
        if (!f.visibile || f.tipo == TipoFinestra::desktop || f.pid <= 0 || !sulloSchermo(*x_, f.area)) continue;
        std::string proprietario = f.classe;
        if (proprietario.empty())
            if (const auto p = processi_.processo(f.pid)) proprietario = p->nome;
        elenco.push_back(dizionario(f, std::move(proprietario)));
    }
    return elenco;
}

// A window is captured with the windows of its program in front of it, which the picture of
// the group draws over it: what they hide need not be waited for (it is black all the same).
std::optional<Immagine> PiattaformaX11::immagineFinestra(std::uint32_t finestra) {
    const FinestraX* nota = nelloSpecchio(finestra);
    std::vector<Riquadro> davanti;
    if (nota && nota->pid > 0) {
        const auto programma = [this](std::int32_t pid) {
            const auto p = processi_.processo(pid);
            return p ? p->programma : std::string();
        };
        const std::string suo = programma(nota->pid);
        for (const auto& f : specchio_.scansione().finestre) {
            if (f.id == nota->id) break;
            if (!f.visibile || f.pid <= 0 || (f.pid != nota->pid && (suo.empty() || programma(f.pid) != suo))) continue;
            const int x = static_cast<int>(f.area.x), y = static_cast<int>(f.area.y);
            davanti.push_back({x, y, x + static_cast<int>(f.area.larghezza), y + static_cast<int>(f.area.altezza)});
        }
    }
    return catturatore_.cattura(*x_, finestra, nota, [&](xcb_window_t cornice, const Riquadro& parte) {
        attendiRidisegno(cornice, parte, davanti);
    });
}

// The damage the program's drawing makes comes as events: they are read as they come until
// nothing is left to draw again or the program's time is up.
void PiattaformaX11::attendiRidisegno(xcb_window_t cornice, const Riquadro& parte,
                                      const std::vector<Riquadro>& nascoste) {
    const auto da = catturatore_.inAttesaDa(cornice, parte, nascoste);
    if (!da) return;
    x_->sincronizza();
    smaltisciEventi();
    pollfd attesa{xcb_get_file_descriptor(x_->c), POLLIN, 0};
    while (catturatore_.inAttesaDa(cornice, parte, nascoste) && !xcb_connection_has_error(x_->c)) {
        const auto resto = std::chrono::ceil<std::chrono::milliseconds>(*da + attesaRidisegno - Orologio::now());
        if (resto.count() <= 0) break;
        ::poll(&attesa, 1, static_cast<int>(std::min<std::int64_t>(resto.count(), 5)));
        smaltisciEventi(true);
    }
}

void PiattaformaX11::contenutoCondivisibile(CompletamentoContenuto fatto) { fatto(std::nullopt, std::nullopt); }

void PiattaformaX11::catturaFinestra(std::uint32_t, const ConfigurazioneCattura&, CompletamentoCattura fatto) {
    fatto(std::nullopt, std::nullopt);
}

}  // namespace controllo::x11
