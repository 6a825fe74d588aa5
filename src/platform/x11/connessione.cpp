#include "platform/x11/connessione.h"

#include <cstring>

#include <xcb/composite.h>
#include <xcb/res.h>
#include <xcb/shm.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

namespace controllo::x11 {

namespace {

xcb_atom_t atomo(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    const Risposta<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookie, nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_intern_atom_cookie_t chiediAtomo(xcb_connection_t* c, const std::string& nome) {
    return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(nome.size()), nome.c_str());
}

bool presente(xcb_connection_t* c, xcb_extension_t* estensione) {
    const auto* dati = xcb_get_extension_data(c, estensione);
    return dati && dati->present;
}

// Composite 0.2 names window pixmaps; XRes 1.2 knows client pids.
Estensioni verificaEstensioni(xcb_connection_t* c) {
    xcb_prefetch_extension_data(c, &xcb_test_id);
    xcb_prefetch_extension_data(c, &xcb_composite_id);
    xcb_prefetch_extension_data(c, &xcb_shm_id);
    xcb_prefetch_extension_data(c, &xcb_res_id);
    xcb_prefetch_extension_data(c, &xcb_input_id);
    Estensioni e;
    e.xtest = presente(c, &xcb_test_id);
    e.shm = presente(c, &xcb_shm_id);
    if (presente(c, &xcb_composite_id)) {
        const Risposta<xcb_composite_query_version_reply_t> v(
            xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        e.composite = v && (v->major_version > 0 || v->minor_version >= 2);
    }
    if (presente(c, &xcb_res_id)) {
        const Risposta<xcb_res_query_version_reply_t> v(
            xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
        e.xres = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
    }
    if (presente(c, &xcb_input_id)) {
        const Risposta<xcb_input_xi_query_version_reply_t> v(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (v && v->major_version >= 2) e.opcodeXinput = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
    }
    return e;
}

}  // namespace

std::unique_ptr<Connessione> Connessione::apri(const char* display) {
    int numero = 0;
    xcb_connection_t* c = xcb_connect(display, &numero);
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
    const auto cookieEwmh = xcb_ewmh_init_atoms(c, &x->ewmh);
    const auto wmState = chiediAtomo(c, "WM_STATE");
    const auto opacita = chiediAtomo(c, "_NET_WM_WINDOW_OPACITY");
    const auto gestore = chiediAtomo(c, "_NET_WM_CM_S" + std::to_string(numero));
    if (!xcb_ewmh_init_atoms_replies(&x->ewmh, cookieEwmh, nullptr)) {
        x->ewmh.connection = nullptr;
        return nullptr;
    }
    x->atomi = Atomi{atomo(c, wmState), atomo(c, opacita), atomo(c, gestore)};
    x->estensioni = verificaEstensioni(c);
    return x;
}

Connessione::~Connessione() {
    if (ewmh.connection) xcb_ewmh_connection_wipe(&ewmh);
    if (c) xcb_disconnect(c);
}

void Connessione::sincronizza() {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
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
    const Risposta<xcb_get_property_reply_t> r(xcb_get_property_reply(x.c, cookie, nullptr));
    Proprieta p;
    if (!r || r->type == XCB_ATOM_NONE) return p;
    p.tipo = r->type;
    p.formato = r->format;
    const auto* inizio = static_cast<const std::uint8_t*>(xcb_get_property_value(r.get()));
    p.dati.assign(inizio, inizio + xcb_get_property_value_length(r.get()));
    return p;
}

}  // namespace controllo::x11
