#pragma once

// The helper's own keyboard on the compositor's seat: a virtual keyboard whose keymap is
// written for what is typed, so any character types exactly and the person's keyboards and
// their keymaps are never touched.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/wayland/connessione.h"

struct zwp_virtual_keyboard_v1;

namespace controllo::wayland {

using Simbolo = std::uint32_t;

// Evdev codes of the modifier keys every keymap of the helper has, and their modifier bits.
struct TastoModificatore {
    std::uint64_t bandiera;
    Simbolo simbolo;
    std::uint32_t evdev;
    std::uint32_t maschera;  // the real modifier: Shift, Control, Mod1, Mod4
};
inline constexpr TastoModificatore tastiModificatori[] = {{0x20000, 0xffe1, 1, 1u << 0},
                                                          {0x40000, 0xffe3, 2, 1u << 2},
                                                          {0x80000, 0xffe9, 3, 1u << 3},
                                                          {0x100000, 0xffeb, 4, 1u << 6}};
// The first evdev code for the keys of a keymap, and how many there are: XWayland's keycodes
// end at 255, 8 above the evdev code.
constexpr std::uint32_t primoTasto = 5;
constexpr std::size_t tastiPerMappa = 255 - 8 - primoTasto + 1;

// A keymap in the XKB text format with each keysym on a key of its own (the modifier keys
// first), named with `serie` so that its arrival can be recognised.
struct Mappa {
    std::string testo;
    std::map<Simbolo, std::uint32_t> tasti;  // keysym to evdev code
};
Mappa mappaPer(const std::vector<Simbolo>& simboli, std::uint64_t serie);
std::string marcaDi(std::uint64_t serie);

// The keysym a code point types: Return for a line end, the control keys by name, and the
// Unicode keysym otherwise.
Simbolo simboloPer(char32_t punto);

class TastieraVirtuale {
public:
    // Null when the compositor offers no virtual keyboards.
    static std::unique_ptr<TastieraVirtuale> crea(Connessione& c);
    ~TastieraVirtuale();
    TastieraVirtuale(const TastieraVirtuale&) = delete;
    TastieraVirtuale& operator=(const TastieraVirtuale&) = delete;

    // The evdev code of the keysym in the keymap in use; nothing when it has none.
    std::optional<std::uint32_t> tasto(Simbolo s) const;
    // Uploads a keymap with these keysyms and returns once the compositor has sent it to its
    // clients (the helper's own wl_keyboard got it: it is sent to every client at once, in
    // the order of the keys after it); false when that was not seen within the deadline.
    bool carica(const std::vector<Simbolo>& simboli);
    void premi(std::uint32_t evdev, bool giu);
    void modificatori(std::uint32_t maschera);
    // Lets go of every key the helper holds.
    void rilascia();
    const std::set<std::uint32_t>& tenuti() const { return tenuti_; }

private:
    explicit TastieraVirtuale(Connessione& c) : c_(c) {}
    static void keymap(void* dati, wl_keyboard*, std::uint32_t formato, int fd, std::uint32_t dimensione);

    Connessione& c_;
    zwp_virtual_keyboard_v1* tastiera_ = nullptr;
    wl_keyboard* propria_ = nullptr;
    Mappa mappa_;
    std::uint64_t serie_ = 0;
    std::uint64_t arrivata_ = 0;
    std::set<std::uint32_t> tenuti_;
    std::uint32_t maschera_ = 0;
};

}  // namespace controllo::wayland
