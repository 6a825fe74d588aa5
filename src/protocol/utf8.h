#pragma once

#include <string>

namespace controllo {

// Replaces every ill-formed UTF-8 sequence by U+FFFD (one per maximal ill-formed subpart).
// Returns true when the text had to change.
bool correggiUtf8(std::string& testo);

}  // namespace controllo
