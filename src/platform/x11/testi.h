// Text properties of windows (titles, classes) read into UTF-8 whatever their X type.
#pragma once

#include <string>
#include <string_view>

namespace controllo::x11 {

// STRING: ISO 8859-1.
std::string daLatino1(std::string_view testo);

// COMPOUND_TEXT, the ISO 2022 subset X clients write when a locale's text does not fit STRING
// (Xlib's XmbTextListToTextProperty): ASCII and Latin-1 by default, the ISO 8859 sets, JIS X
// 0201, JIS X 0208, JIS X 0212, GB 2312 and KS C 5601 designated by their escape sequences,
// UTF-8 segments (ESC % G … ESC % @) and extended segments that name their encoding. Bytes of a
// set or encoding it cannot convert become U+FFFD; directionality marks are dropped.
std::string daTestoComposto(std::string_view testo);

}  // namespace controllo::x11
