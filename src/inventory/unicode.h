#pragma once

#include <string>

namespace controllo {

// Text comparisons under Unicode canonical equivalence (both sides in NFC).
bool stessaChiave(const std::string& a, const std::string& b);
bool equivalenti(const std::string& a, const std::string& b);
bool iniziaCon(const std::string& testo, const std::string& prefisso);

}  // namespace controllo
