#pragma once

#include <string>
#include <string_view>

namespace controllo {

// Replaces every ill-formed UTF-8 sequence by U+FFFD (one per maximal ill-formed subpart).
// Returns true when the text had to change.
bool correggiUtf8(std::string& testo);
bool utf8Valido(std::string_view testo);

}  // namespace controllo
