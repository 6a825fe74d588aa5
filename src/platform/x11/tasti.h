#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "platform/linux/simboli.h"
#include "platform/x11/connessione.h"

struct xkb_context;
struct xkb_keymap;

namespace controllo::x11 {

using linuxcomune::Simbolo;

// Where a character sits in the active group: its keycode and the modifier keys to hold
// around it so that, with the locks as they are, the key gives that character.
struct Posto {
    xcb_keycode_t codice = 0;
    std::vector<xcb_keycode_t> modificatori;
    bool operator==(const Posto&) const = default;
};

// The server's core keyboard map: what a core mapping change writes and restores.
struct MappaTasti {
    xcb_keycode_t minimo = 8;
    xcb_keycode_t massimo = 8;
    int perCodice = 0;
    std::vector<Simbolo> simboli;  // perCodice columns per keycode, from minimo
    std::set<xcb_keycode_t> modificatori;

    static MappaTasti leggi(Connessione& x);
    Simbolo simbolo(xcb_keycode_t codice, int colonna) const;
    bool libero(xcb_keycode_t codice) const;
};

// The locks and the group that decide what a key gives.
struct StatoTastiera {
    std::uint32_t bloccati = 0;  // locked modifiers (Caps Lock, Num Lock)
    std::uint32_t gruppo = 0;    // the effective group
    bool operator==(const StatoTastiera&) const = default;
};

// The whole keyboard map as XKB describes it, read through libxkbcommon-x11, and what
// every key gives in one state: every level of the active group.
class Tastiera {
public:
    // Null when the display has no usable XKB.
    static std::unique_ptr<Tastiera> apri(Connessione& x);
    ~Tastiera();
    Tastiera(const Tastiera&) = delete;
    Tastiera& operator=(const Tastiera&) = delete;

    // Reads the map again (after a mapping change) or only the state; cheap when neither moved.
    void rileggiMappa(Connessione& x);
    void rileggiStato(Connessione& x);

    // The key and the level modifiers that type the code point, the locks included.
    std::optional<Posto> carattere(char32_t punto) const;
    // The key that gives the keysym, and its level keys, with the locks left aside: what a
    // shortcut names.
    std::optional<Posto> tasto(Simbolo s) const;
    // Keys that a core mapping change can write back as they are without losing anything:
    // one group and at most two levels (a modifier key keeps its modifier, which the core
    // change does not touch, and gets the same action from the same keysym).
    bool semplice(xcb_keycode_t codice) const;
    // Keys that give only multimedia and launcher keysyms (XF86…): borrowed for a text that
    // needs more characters than the spare keycodes hold.
    bool multimediale(xcb_keycode_t codice) const;
    StatoTastiera stato() const { return stato_; }
    // The response type of XKB's events, which announce every change of the map.
    std::uint8_t eventoBase() const { return eventoBase_; }

private:
    Tastiera() = default;
    void indicizza();

    std::int32_t dispositivo_ = 0;
    std::uint8_t eventoBase_ = 0;
    xkb_context* contesto_ = nullptr;
    xkb_keymap* mappa_ = nullptr;
    StatoTastiera stato_;
    std::map<char32_t, Posto> caratteri_;
    std::map<Simbolo, Posto> tasti_;
    std::vector<bool> semplici_;
    std::vector<bool> multimediali_;
};

// A keycode range of one core mapping change and what it writes there.
struct Modifica {
    xcb_keycode_t primo = 0;
    std::vector<Simbolo> simboli;  // perCodice columns per keycode
};

// Keycodes that can share one mapping change: runs with only simple keys in between, the
// largest first; in each the spare keycodes, then the multimedia keys it may borrow.
std::vector<std::vector<xcb_keycode_t>> gruppiLiberi(const MappaTasti& mappa, const Tastiera& tastiera);

// Characters no key gives, bound to spare keycodes while a text is typed: as many as the
// spare keys hold at a time, in the order the text needs them, in as few changes as possible.
class Digitazione {
public:
    // How the backend waits until the focused program has handled everything so far,
    // falling back to the given microseconds when it cannot tell.
    using Attesa = std::function<void(std::int64_t)>;

    void prepara(Connessione& x, Tastiera& tastiera, const std::vector<char32_t>& testo, const Attesa& attendi);
    // Where to press the code point; binds the next batch when it is not bound yet.
    std::optional<Posto> posto(Connessione& x, Tastiera& tastiera, char32_t punto, const Attesa& attendi);
    // The code point last asked for is asked again (the map changed in between).
    void indietro() {
        if (cursore_ > 0) --cursore_;
    }
    // Gives the spare keys back their empty map once the focused program has read its keys.
    void ripristina(Connessione& x, const Attesa& attendi);
    // Another client changed the map meanwhile: what the restore writes back around the bound
    // keys is what the map holds now.
    void rivedi(Connessione& x);
    bool inCorso() const { return !usati_.empty(); }
    // Mapping changes made so far: what every client of the display has to read again.
    int modificheFatte() const { return modificheFatte_; }

private:
    bool raggiungibile(const Tastiera& tastiera, char32_t punto) const;
    void lega(Connessione& x, Tastiera& tastiera, std::size_t da, const Attesa& attendi);
    void scrivi(Connessione& x, const std::vector<Modifica>& modifiche);

    std::vector<char32_t> testo_;
    std::size_t cursore_ = 0;
    std::optional<MappaTasti> originale_;
    std::vector<std::vector<xcb_keycode_t>> gruppi_;
    std::set<xcb_keycode_t> usati_;
    int modificheFatte_ = 0;
};

// Microseconds the clients get, from the last key, to handle it before the map is restored or
// bound again, when the focused program cannot say. A changed map needs no wait before its keys:
// every client reads the change's notification before the keys that follow it.
constexpr std::int64_t attesaRipristinoUs = 150000;

}  // namespace controllo::x11
