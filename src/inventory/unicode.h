#pragma once

#include <string>

namespace controllo {

// Text comparisons under Unicode canonical equivalence (both sides in NFC).
bool stessaChiave(const std::string& a, const std::string& b);
bool equivalenti(const std::string& a, const std::string& b);
// A form under which canonically equivalent texts are byte for byte equal.
std::string formaCanonica(const std::string& testo);
bool iniziaCon(const std::string& testo, const std::string& prefisso);

// `cercato` occurs in `testo` ignoring letter case under the current locale.
bool contieneSenzaMaiuscole(const std::string& testo, const std::string& cercato);

// `testo` without white space and line breaks at either end.
std::string spoglia(const std::string& testo);

}  // namespace controllo
