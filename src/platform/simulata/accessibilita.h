#pragma once

namespace controllo::simulata {

// The accessibility tree of every process.
struct Accessibilita {};

}  // namespace controllo::simulata
