#include "platform/x11/connessione.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/res.h>
#include <xcb/shm.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include "platform/sistema.h"

namespace controllo::x11 {

namespace {

using Orologio = std::chrono::steady_clock;

xcb_atom_t atomo(Connessione& x, xcb_intern_atom_cookie_t cookie) {
    const auto r = risposta<xcb_intern_atom_reply_t>(x, cookie);
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_intern_atom_cookie_t chiediAtomo(xcb_connection_t* c, const std::string& nome) {
    return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(nome.size()), nome.c_str());
}

bool presente(xcb_connection_t* c, xcb_extension_t* estensione) {
    const auto* dati = xcb_get_extension_data(c, estensione);
    return dati && dati->present;
}

const xcb_extension_t* estensioniNote[] = {&xcb_test_id, &xcb_composite_id, &xcb_shm_id,
                                           &xcb_res_id,  &xcb_input_id,     &xcb_damage_id};

// Composite 0.2 names window pixmaps; XRes 1.2 knows client pids. The extension data was
// prefetched and has arrived, so asking for it does not block.
Estensioni verificaEstensioni(Connessione& x) {
    xcb_connection_t* c = x.c;
    Estensioni e;
    e.xtest = presente(c, &xcb_test_id);
    e.shm = presente(c, &xcb_shm_id);
    // Asked all at once: one round trip for the four versions.
    const bool composite = presente(c, &xcb_composite_id), xres = presente(c, &xcb_res_id),
               danno = presente(c, &xcb_damage_id), input = presente(c, &xcb_input_id);
    const auto vComposite = composite ? std::optional(xcb_composite_query_version(c, 0, 4)) : std::nullopt;
    const auto vXres = xres ? std::optional(xcb_res_query_version(c, 1, 2)) : std::nullopt;
    const auto vDanno = danno ? std::optional(xcb_damage_query_version(c, 1, 1)) : std::nullopt;
    const auto vInput = input ? std::optional(xcb_input_xi_query_version(c, 2, 2)) : std::nullopt;
    if (vComposite) {
        const auto v = risposta<xcb_composite_query_version_reply_t>(x, *vComposite);
        e.composite = v && (v->major_version > 0 || v->minor_version >= 2);
    }
    if (vXres) {
        const auto v = risposta<xcb_res_query_version_reply_t>(x, *vXres);
        e.xres = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
    }
    if (vDanno) {
        const auto v = risposta<xcb_damage_query_version_reply_t>(x, *vDanno);
        e.danno = v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 1));
    }
    if (vInput) {
        const auto v = risposta<xcb_input_xi_query_version_reply_t>(x, *vInput);
        if (v && v->major_version >= 2) e.opcodeXinput = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
    }
    return e;
}

// xcb_connect reads the server's greeting without a deadline, so it runs on a thread of
// its own; a server that never greets keeps that thread, and the helper goes on without it.
struct Collegamento {
    std::mutex blocco;
    std::condition_variable fatto;
    bool finito = false, abbandonato = false;
    xcb_connection_t* c = nullptr;
    int numero = 0;
};

xcb_connection_t* collegaEntro(const char* display, int& numero) {
    auto stato = std::make_shared<Collegamento>();
    std::string nome = display ? display : "";
    filoSenzaSegnali([stato, nome, nullo = display == nullptr] {
        int n = 0;
        xcb_connection_t* c = xcb_connect(nullo ? nullptr : nome.c_str(), &n);
        const std::lock_guard<std::mutex> tieni(stato->blocco);
        if (stato->abbandonato) {
            if (c) xcb_disconnect(c);
            return;
        }
        stato->c = c;
        stato->numero = n;
        stato->finito = true;
        stato->fatto.notify_one();
    }).detach();
    std::unique_lock<std::mutex> tieni(stato->blocco);
    if (!stato->fatto.wait_for(tieni, scadenzaServer, [&] { return stato->finito; })) {
        stato->abbandonato = true;
        return nullptr;
    }
    numero = stato->numero;
    return stato->c;
}

bool inizializza(Connessione& x) {
    xcb_connection_t* c = x.c;
    const auto cookieEwmh = xcb_ewmh_init_atoms(c, &x.ewmh);
    const auto wmState = chiediAtomo(c, "WM_STATE");
    const auto opacita = chiediAtomo(c, "_NET_WM_WINDOW_OPACITY");
    const auto gestore = chiediAtomo(c, "_NET_WM_CM_S" + std::to_string(x.numeroSchermo));
    const auto testoComposto = chiediAtomo(c, "COMPOUND_TEXT");
    const auto estensioniGtk = chiediAtomo(c, "_GTK_FRAME_EXTENTS");
    for (const auto* e : estensioniNote) xcb_prefetch_extension_data(c, const_cast<xcb_extension_t*>(e));
    // Replies come in order: once this round trip is back, the calls below that wait
    // without a deadline find theirs already there.
    x.sincronizza();
    if (x.morta() || !xcb_ewmh_init_atoms_replies(&x.ewmh, cookieEwmh, nullptr)) {
        x.ewmh.connection = nullptr;
        return false;
    }
    x.atomi = Atomi{atomo(x, wmState), atomo(x, opacita), atomo(x, gestore), atomo(x, testoComposto),
                    atomo(x, estensioniGtk)};
    x.estensioni = verificaEstensioni(x);
    return !x.morta();
}

}  // namespace

ServerMuto::ServerMuto()
    : std::runtime_error("Il server X non ha risposto entro " + std::to_string(scadenzaServer.count()) +
                         " secondi: forse un altro programma lo tiene bloccato. Riprova tra poco.") {}

std::unique_ptr<Connessione> Connessione::apri(const char* display) {
    int numero = 0;
    xcb_connection_t* c = collegaEntro(display, numero);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return nullptr;
    }
    std::unique_ptr<Connessione> x(new Connessione());
    x->c = c;
    x->numeroSchermo = numero;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < numero && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return nullptr;
    x->schermo = it.data;
    x->radice = it.data->root;
    try {
        if (!inizializza(*x)) return nullptr;
    } catch (const ServerMuto&) {
        return nullptr;
    }
    return x;
}

Connessione::~Connessione() {
    if (ewmh.connection) xcb_ewmh_connection_wipe(&ewmh);
    if (c) xcb_disconnect(c);
}

void Connessione::sincronizza() { std::free(attendi(xcb_get_input_focus(c).sequence)); }

// The server answers each client in order, so while one reply is overdue no later one can
// come: after a deadline passed, the next round trips get only a short wait until one is
// answered again.
void* Connessione::attendi(unsigned int sequenza) {
    xcb_flush(c);
    const auto limite = Orologio::now() + (muto_ ? std::chrono::duration_cast<Orologio::duration>(scadenzaServerMuto)
                                                 : std::chrono::duration_cast<Orologio::duration>(scadenzaServer));
    for (;;) {
        void* dati = nullptr;
        xcb_generic_error_t* errore = nullptr;
        if (xcb_poll_for_reply(c, sequenza, &dati, &errore)) {
            std::free(errore);
            if (!morta()) muto_ = false;
            return dati;
        }
        const auto resto = std::chrono::ceil<std::chrono::milliseconds>(limite - Orologio::now()).count();
        if (resto <= 0) break;
        // Another thread on this connection (the activity watcher) may read the reply off the
        // socket into xcb's queue, leaving nothing for this poll: the queue is looked at again
        // every millisecond.
        pollfd attesa{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&attesa, 1, static_cast<int>(std::min<long long>(resto, 1)));
    }
    xcb_discard_reply(c, sequenza);
    muto_ = true;
    throw ServerMuto();
}

std::vector<std::uint32_t> Proprieta::valori32() const {
    std::vector<std::uint32_t> valori;
    if (formato != 32) return valori;
    valori.resize(dati.size() / 4);
    if (!valori.empty()) std::memcpy(valori.data(), dati.data(), valori.size() * 4);
    return valori;
}

std::string Proprieta::testo() const {
    if (formato != 8) return {};
    return std::string(dati.begin(), dati.end());
}

xcb_get_property_cookie_t chiediProprieta(Connessione& x, xcb_window_t finestra, xcb_atom_t nome) {
    return xcb_get_property(x.c, 0, finestra, nome, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16);
}

Proprieta leggiProprieta(Connessione& x, xcb_get_property_cookie_t cookie) {
    const auto r = risposta<xcb_get_property_reply_t>(x, cookie);
    Proprieta p;
    if (!r || r->type == XCB_ATOM_NONE) return p;
    p.tipo = r->type;
    p.formato = r->format;
    const auto* inizio = static_cast<const std::uint8_t*>(xcb_get_property_value(r.get()));
    p.dati.assign(inizio, inizio + xcb_get_property_value_length(r.get()));
    return p;
}

}  // namespace controllo::x11
