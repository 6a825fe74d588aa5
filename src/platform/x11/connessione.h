#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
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
};

// Which extensions the display offers; the backend degrades to what is there.
struct Estensioni {
    bool xtest = false;
    bool composite = false;
    bool shm = false;
    bool xres = false;
    std::uint8_t opcodeXinput = 0;
};

// One connection to the display with the values every request needs.
class Connessione {
public:
    // Null when the display cannot be reached.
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

private:
    Connessione() = default;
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
