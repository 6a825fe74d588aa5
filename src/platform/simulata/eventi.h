#pragma once

#include <optional>
#include <string>

namespace controllo::simulata {

// The pointer, the person's activity and every event the helper posts.
struct Periferiche {
    std::optional<std::string> registro;   // file the posted events are appended to, one JSON line each
};

}  // namespace controllo::simulata
