#pragma once

#include <string>

#include "platform/piattaforma.h"

namespace controllo {

// The same text as nlohmann's compact dump with invalid UTF-8 replaced by U+FFFD, but long
// texts that need no escaping (a capture's Base64 picture) are copied as they are instead
// of being escaped byte by byte.
std::string jsonCompatto(const Valore& valore);

}  // namespace controllo
