#include "platform/x11/attivita.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <xcb/xinput.h>

#include <algorithm>

#include "platform/sistema.h"
#include "platform/x11/tasti.h"

namespace controllo::x11 {

namespace {

// Events announced and never seen (a motion to where the pointer already is) stop
// shadowing the person's after this long.
constexpr auto scadenzaAnnuncio = std::chrono::seconds(1);

bool seleziona(Connessione& x) {
    struct {
        xcb_input_event_mask_t testa;
        std::uint32_t maschera;
    } richiesta{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mascheraGrezzi()};
    const auto cookie = xcb_input_xi_select_events_checked(x.c, x.radice, 1, &richiesta.testa);
    const auto errore = erroreDi(x, cookie);
    return !errore;
}

}  // namespace

std::uint32_t mascheraGrezzi() {
    return XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
           XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
}

bool contaGrezzo(const Grezzo& e) {
    const bool pulsante = e.dettaglio == 1 || e.dettaglio == 3;
    switch (e.tipo) {
        case XCB_INPUT_RAW_KEY_PRESS:
        case XCB_INPUT_RAW_KEY_RELEASE:
        case XCB_INPUT_RAW_MOTION:
            return true;
        case XCB_INPUT_RAW_BUTTON_PRESS:
            return pulsante || (e.dettaglio >= 4 && e.dettaglio <= 7);
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            return pulsante;
        default:
            return false;
    }
}

void Annunci::annuncia(Grezzo evento) { voci_.push_back({evento, prossimo_++, Orologio::now()}); }

bool Annunci::togli(const Grezzo& evento) {
    const auto eco = std::find_if(voci_.begin(), voci_.end(), [&](const Voce& v) {
        return v.evento.tipo == evento.tipo &&
               (evento.tipo == XCB_INPUT_RAW_MOTION || v.evento.dettaglio == evento.dettaglio);
    });
    if (eco == voci_.end()) return false;
    voci_.erase(voci_.begin(), eco + 1);
    return true;
}

void Annunci::dimentica(std::uint64_t segno) {
    while (!voci_.empty() && voci_.front().numero < segno) voci_.pop_front();
}

void Annunci::scaduti(Orologio::duration scadenza) {
    const auto ora = Orologio::now();
    while (!voci_.empty() && ora - voci_.front().quando > scadenza) voci_.pop_front();
}

std::unique_ptr<Attivita> Attivita::avvia(const char* display) {
    try {
        return avviaSu(Connessione::apri(display));
    } catch (const ServerMuto&) {
        return nullptr;
    }
}

std::unique_ptr<Attivita> Attivita::avviaSu(std::unique_ptr<Connessione> x) {
    if (!x || !x->estensioni.opcodeXinput || !seleziona(*x)) return nullptr;
    std::unique_ptr<Attivita> a(new Attivita());
    int fd[2];
    if (::pipe2(fd, O_CLOEXEC) != 0) return nullptr;
    a->svegliaLettura_ = fd[0];
    a->svegliaScrittura_ = fd[1];
    a->modificatori_ = MappaTasti::leggi(*x).modificatori;
    a->x_ = std::move(x);
    a->filo_ = filoSenzaSegnali([p = a.get()] { p->ciclo(); });
    return a;
}

Attivita::~Attivita() {
    if (filo_.joinable()) {
        const char uno = 1;
        [[maybe_unused]] const auto scritti = ::write(svegliaScrittura_, &uno, 1);
        filo_.join();
    }
    if (svegliaLettura_ >= 0) ::close(svegliaLettura_);
    if (svegliaScrittura_ >= 0) ::close(svegliaScrittura_);
}

void Attivita::ciclo() {
    pollfd attese[2] = {{xcb_get_file_descriptor(x_->c), POLLIN, 0}, {svegliaLettura_, POLLIN, 0}};
    while (!xcb_connection_has_error(x_->c)) {
        smaltisci();
        if (::poll(attese, 2, -1) < 0 && errno != EINTR) return;
        if (attese[1].revents) return;
    }
}

// Both the watching thread and a caller that needs the latest state take events here, one at a
// time and in the server's order, which the matching of the helper's own events relies on. The
// lock is never held over a round trip: the request's connection may hold the server while it
// waits for the lock to announce a key, and the server would answer no one until it let go.
void Attivita::smaltisci() {
    for (;;) {
        bool mappa = false;
        {
            const std::lock_guard<std::mutex> tieni(blocco_);
            const Risposta<xcb_generic_event_t> e{xcb_poll_for_event(x_->c)};
            if (!e) return;
            const auto tipo = e->response_type & 0x7f;
            mappa = tipo == XCB_MAPPING_NOTIFY;
            const auto* g = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(e.get());
            if (tipo == XCB_GE_GENERIC && g->extension == x_->estensioni.opcodeXinput)
                registra(Grezzo{g->event_type, g->detail});
        }
        if (mappa) rileggiModificatori();
    }
}

// A server that does not answer keeps the modifiers known so far.
void Attivita::rileggiModificatori() {
    try {
        auto modificatori = MappaTasti::leggi(*x_).modificatori;
        const std::lock_guard<std::mutex> tieni(blocco_);
        modificatori_ = std::move(modificatori);
    } catch (const ServerMuto&) {
    }
}

void Attivita::annuncia(Grezzo evento) {
    const std::lock_guard<std::mutex> tieni(blocco_);
    annunciati_.annuncia(evento);
}

std::optional<TipoEvento> Attivita::tipoDi(const Grezzo& e) {
    if (!contaGrezzo(e)) return std::nullopt;
    const bool modificatore = modificatori_.count(static_cast<xcb_keycode_t>(e.dettaglio)) > 0;
    switch (e.tipo) {
        case XCB_INPUT_RAW_KEY_PRESS:
            return modificatore ? TipoEvento::modificatori : TipoEvento::tastoGiu;
        case XCB_INPUT_RAW_KEY_RELEASE:
            return modificatore ? TipoEvento::modificatori : TipoEvento::tastoSu;
        case XCB_INPUT_RAW_MOTION:
            return sinistro_ ? TipoEvento::trascinaSinistro
                   : destro_ ? TipoEvento::trascinaDestro
                             : TipoEvento::spostamento;
        default:
            break;
    }
    const bool giu = e.tipo == XCB_INPUT_RAW_BUTTON_PRESS;
    if (e.dettaglio == 1) return (sinistro_ = giu), giu ? TipoEvento::sinistroGiu : TipoEvento::sinistroSu;
    if (e.dettaglio == 3) return (destro_ = giu), giu ? TipoEvento::destroGiu : TipoEvento::destroSu;
    return TipoEvento::rotella;
}

void Attivita::registra(const Grezzo& evento) {
    const bool proprio = annunciati_.togli(evento);
    const auto tipo = tipoDi(evento);
    if (proprio || !tipo) return;
    ultimi_[static_cast<std::size_t>(*tipo)] = Orologio::now();
}

unsigned int Attivita::chiediSincronia() {
    const auto cookie = xcb_get_input_focus(x_->c);
    xcb_flush(x_->c);
    return cookie.sequence;
}

// The round trip brings every event the server made before it, such as another program's input
// that ended a moment ago, before the answer is given.
void Attivita::attendiSincronia(std::optional<unsigned int> sincronia) {
    std::free(x_->attendi(sincronia ? *sincronia : chiediSincronia()));
    smaltisci();
    const std::lock_guard<std::mutex> tieni(blocco_);
    annunciati_.scaduti(scadenzaAnnuncio);
}

double Attivita::secondiDa(TipoEvento tipo) {
    attendiSincronia(std::nullopt);
    const std::lock_guard<std::mutex> tieni(blocco_);
    const auto& ultimo = ultimi_[static_cast<std::size_t>(tipo)];
    if (!ultimo) return 1e9;
    return std::chrono::duration<double>(Orologio::now() - *ultimo).count();
}

double Attivita::secondiDaQualsiasi(std::optional<unsigned int> sincronia) {
    attendiSincronia(sincronia);
    const std::lock_guard<std::mutex> tieni(blocco_);
    std::optional<Orologio::time_point> ultimo;
    for (const auto& t : ultimi_)
        if (t && (!ultimo || *t > *ultimo)) ultimo = t;
    if (!ultimo) return 1e9;
    return std::chrono::duration<double>(Orologio::now() - *ultimo).count();
}

}  // namespace controllo::x11
