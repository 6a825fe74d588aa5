#pragma once

// The key tables every Linux desktop shares: keysyms as X and xkbcommon number them, the
// reference platform's virtual key codes at their US positions as Linux input event codes,
// and the modifier keys of the event flags.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/vocabolario.h"

namespace controllo::linuxcomune {

using Simbolo = std::uint32_t;  // a keysym
constexpr Simbolo nessunSimbolo = 0;

// XKB numbers a key by its Linux input event code plus 8, as X servers do.
constexpr std::uint32_t scartoXkb = 8;

// The keysym a spare key is bound to for a code point, and the code points of a text.
Simbolo simboloDi(char32_t punto);
std::vector<char32_t> puntiCodice(const std::u16string& testo);

// The Linux input event code (evdev) at the US physical position that a virtual key code
// names, the same position as an XKB keycode, and what that position means on a US keyboard:
// a character or a named key's keysym.
std::optional<std::uint16_t> codiceEvdev(std::uint16_t virtuale);
std::optional<std::uint32_t> codiceFisico(std::uint16_t virtuale);
std::optional<Simbolo> simboloUS(std::uint16_t virtuale);

// The modifier key each flag stands for: the keysym that names it, and its evdev code for a
// keyboard map that has no such key.
struct Modificatore {
    std::uint64_t bandiera;
    Simbolo simbolo;
    std::uint16_t evdev;
};
inline constexpr Modificatore modificatori[] = {{bandieraControllo, 0xffe3, 29},
                                                {bandieraAlt, 0xffe9, 56},
                                                {bandieraComando, 0xffeb, 125},
                                                {bandieraMaiuscole, 0xffe1, 42}};

}  // namespace controllo::linuxcomune
