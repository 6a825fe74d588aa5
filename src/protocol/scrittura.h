#pragma once

#include <string>

#include "platform/piattaforma.h"

namespace controllo {

// The library's compact dump with invalid UTF-8 replaced by U+FFFD, except that long texts
// that need no escaping (a capture's Base64 picture) are copied into it once instead of being
// escaped byte by byte.
std::string jsonCompatto(const Valore& valore);

}  // namespace controllo
