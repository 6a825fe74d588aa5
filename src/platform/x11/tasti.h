#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "platform/x11/connessione.h"

namespace controllo::x11 {

using Simbolo = std::uint32_t;   // an X keysym

// Where a keysym sits on the keyboard: its keycode and whether Shift reaches it.
struct Posto {
    xcb_keycode_t codice = 0;
    bool maiuscolo = false;
};

// The server's core keyboard map and which keys are modifiers.
struct MappaTasti {
    xcb_keycode_t minimo = 8;
    xcb_keycode_t massimo = 8;
    int perCodice = 0;
    std::vector<Simbolo> simboli;   // perCodice columns per keycode, from minimo
    std::set<xcb_keycode_t> modificatori;

    static MappaTasti leggi(Connessione& x);
    Simbolo simbolo(xcb_keycode_t codice, int colonna) const;
    // The first key that types the keysym in the first group, without or with Shift.
    std::optional<Posto> trova(Simbolo s) const;
    // Keycodes that type nothing at all: spare keys for characters the layout lacks.
    std::vector<xcb_keycode_t> liberi() const;
};

// The keysym that types a code point: Latin-1 as itself, control characters as their
// keys (Return, Tab, BackSpace, Escape) or nothing, the rest as Unicode keysyms.
Simbolo simboloDi(char32_t punto);
std::vector<char32_t> puntiCodice(const std::u16string& testo);

// The X keycode at the US physical position that a virtual key code names (evdev keycodes,
// as Xorg and Xvfb use them).
std::optional<xcb_keycode_t> codiceFisico(std::uint16_t virtuale);

// Characters bound to spare keycodes while a text is typed, and the restoring of the map.
class Digitazione {
public:
    // Binds every keysym the map lacks, as many as there are spare keys, in one change
    // per run of consecutive spare keycodes, and waits until the server has it.
    void prepara(Connessione& x, const MappaTasti& mappa, const std::vector<Simbolo>& simboli);
    // Where to press the keysym; binds it now when it was not announced.
    std::optional<Posto> posto(Connessione& x, const MappaTasti& mappa, Simbolo s);
    // Gives the spare keys back their empty map once the clients had time to read it.
    void ripristina(Connessione& x);
    bool inCorso() const { return !legati_.empty(); }

private:
    std::vector<xcb_keycode_t> liberiOra(const MappaTasti& mappa) const;
    std::map<Simbolo, xcb_keycode_t> legati_;
    int perCodice_ = 0;
};

// Seconds the clients get to read a changed map before its keys are pressed, and to
// handle the last key before the map is restored.
constexpr std::int64_t attesaMappaUs = 20000;
constexpr std::int64_t attesaRipristinoUs = 150000;

}  // namespace controllo::x11
