#pragma once

#include <cstddef>
#include <cstdint>

namespace controllo::fuzz {

// The Linux layer's decoding, which needs no desktop: desktop entries and their Exec lines,
// /proc command lines read as interpreters read them, /proc stat lines.
void decodificheLinux(const std::uint8_t* dati, std::size_t lunghezza);

}  // namespace controllo::fuzz
