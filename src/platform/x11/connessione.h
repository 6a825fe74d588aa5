#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace controllo::x11 {

struct Libera {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Risposta = std::unique_ptr<T, Libera>;

// The atoms the backend reads that xcb-ewmh does not intern.
struct Atomi {
    xcb_atom_t wmState = 0;
    xcb_atom_t opacita = 0;
    xcb_atom_t gestoreComposizione = 0;
    xcb_atom_t testoComposto = 0;  // COMPOUND_TEXT
    xcb_atom_t estensioniGtk = 0;  // _GTK_FRAME_EXTENTS
};

// Which extensions the display offers; the backend degrades to what is there.
struct Estensioni {
    bool xtest = false;
    bool composite = false;
    bool shm = false;
    bool xres = false;
    bool danno = false;  // Damage 1.1
    std::uint8_t opcodeXinput = 0;
};

// How long a round trip may take before the server counts as not answering: a client that
// grabs the server, or a server that accepted the connection and stopped.
constexpr auto scadenzaServer = std::chrono::seconds(3);
// Once a round trip went unanswered, the next ones get this long, so that a request does
// not wait the whole deadline once per round trip while the server stays deaf.
constexpr auto scadenzaServerMuto = std::chrono::milliseconds(100);

// A round trip that passed its deadline; the request in progress fails with this text.
class ServerMuto : public std::runtime_error {
public:
    ServerMuto();
};

// One connection to the display with the values every request needs.
class Connessione {
public:
    // Null when the display cannot be reached or does not answer within the deadline.
    static std::unique_ptr<Connessione> apri(const char* display = nullptr);
    ~Connessione();
    Connessione(const Connessione&) = delete;
    Connessione& operator=(const Connessione&) = delete;

    xcb_connection_t* c = nullptr;
    xcb_screen_t* schermo = nullptr;
    xcb_window_t radice = 0;
    int numeroSchermo = 0;
    xcb_ewmh_connection_t ewmh{};
    Atomi atomi;
    Estensioni estensioni;

    // A round trip: every request sent before has been handled by the server.
    void sincronizza();
    // The reply to a request (or null when it failed or the connection broke), waited for on
    // the connection's descriptor; throws ServerMuto when the deadline passes.
    void* attendi(unsigned int sequenza);
    // The server went away or the stream broke: nothing more can be asked.
    bool morta() const { return xcb_connection_has_error(c) != 0; }

private:
    Connessione() = default;
    bool muto_ = false;
};

// The error a checked request without reply caused, if any, within the deadline: once the
// round trip is back, xcb knows the request's fate without asking again.
inline Risposta<xcb_generic_error_t> erroreDi(Connessione& x, xcb_void_cookie_t cookie) {
    x.sincronizza();
    return Risposta<xcb_generic_error_t>(xcb_request_check(x.c, cookie));
}

// The typed reply to a request, within the deadline.
template <class R, class Cookie>
Risposta<R> risposta(Connessione& x, Cookie cookie) {
    return Risposta<R>(static_cast<R*>(x.attendi(cookie.sequence)));
}

// No other client's request runs while it lives: what the helper reads under it and what it
// does after holds together. Let go on every way out, so the desktop never stays frozen.
class ServerFermo {
public:
    explicit ServerFermo(Connessione& x) : x_(x) { xcb_grab_server(x_.c); }
    ~ServerFermo() {
        xcb_ungrab_server(x_.c);
        xcb_flush(x_.c);
    }
    ServerFermo(const ServerFermo&) = delete;
    ServerFermo& operator=(const ServerFermo&) = delete;

private:
    Connessione& x_;
};

// A property as raw bytes with its type and format; empty when absent.
struct Proprieta {
    xcb_atom_t tipo = 0;
    std::uint8_t formato = 0;
    std::vector<std::uint8_t> dati;

    bool presente() const { return tipo != 0; }
    std::vector<std::uint32_t> valori32() const;
    std::string testo() const;
};

xcb_get_property_cookie_t chiediProprieta(Connessione& x, xcb_window_t finestra, xcb_atom_t nome);
Proprieta leggiProprieta(Connessione& x, xcb_get_property_cookie_t cookie);

}  // namespace controllo::x11
