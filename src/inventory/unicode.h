#pragma once

#include <cstddef>
#include <string>

#include "platform/piattaforma.h"

namespace controllo {

// Text comparisons under Unicode canonical equivalence (both sides in NFC).
bool equivalenti(const std::string& a, const std::string& b);
// A form under which canonically equivalent texts are byte for byte equal.
std::string formaCanonica(const std::string& testo);

// Program keys and paths compare as the platform's file system names files: under
// canonical equivalence, or as exact bytes. `formaChiave` is the form under which keys
// that name the same program are byte for byte equal.
bool stessaChiave(const Piattaforma& piattaforma, const std::string& a, const std::string& b);
std::string formaChiave(const Piattaforma& piattaforma, const std::string& chiave);
bool iniziaCon(const std::string& testo, const std::string& prefisso);

// `cercato` occurs in `testo` ignoring letter case under the current locale.
bool contieneSenzaMaiuscole(const std::string& testo, const std::string& cercato);

// The leading `massimo` user-perceived characters (grapheme clusters) of a UTF-8 text.
std::string primiCaratteri(const std::string& testo, std::size_t massimo);

// `testo` without white space and line breaks at either end.
std::string spoglia(const std::string& testo);

}  // namespace controllo
