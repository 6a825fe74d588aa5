#pragma once

#include <string>

namespace controllo {

// Text comparisons under Unicode canonical equivalence (both sides in NFC).
bool stessaChiave(const std::string& a, const std::string& b);
bool equivalenti(const std::string& a, const std::string& b);
bool iniziaCon(const std::string& testo, const std::string& prefisso);

// `cercato` occurs in `testo` ignoring letter case under the current locale.
bool contieneSenzaMaiuscole(const std::string& testo, const std::string& cercato);

// `testo` without white space and line breaks at either end.
std::string spoglia(const std::string& testo);

}  // namespace controllo
