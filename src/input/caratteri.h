#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace controllo {

// The user-perceived characters (extended grapheme clusters) of a UTF-8 text, each as its
// UTF-16 units. Stops after `massimo` + 1 of them: a caller that limits the length
// needs to know only that it was passed.
std::vector<std::u16string> grappoli(const std::string& testo, std::size_t massimo);

// Unicode's default lower-case mapping, the same in every locale.
std::string minuscolo(const std::string& testo);

}  // namespace controllo
