#pragma once

#include <cstdint>

#include "platform/piattaforma.h"

namespace controllo {

// One on-screen window as the window server lists it; `info` is its whole dictionary.
struct FinestraGrezza {
    std::uint32_t id = 0;
    std::int32_t pid = 0;
    Rettangolo bounds;
    Valore info = Valore::object();
};

}  // namespace controllo
