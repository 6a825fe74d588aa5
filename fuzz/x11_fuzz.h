#pragma once

#include <cstddef>
#include <cstdint>

namespace controllo::fuzz {

// The X11 backend's own decoding, which needs no server: desktop entries and their Exec
// lines, /proc command lines read as interpreters read them, /proc stat lines.
void decodificheX11(const std::uint8_t* dati, std::size_t lunghezza);

}  // namespace controllo::fuzz
