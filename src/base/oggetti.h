#pragma once

#include <utility>

#include "platform/piattaforma.h"

namespace controllo {

// Adds a member with the hint "after the last one": members added in the object's own
// (sorted) order cost no search. Any order gives the same object.
inline void membroInCoda(Valore& oggetto, const char* chiave, Valore valore) {
    auto& membri = oggetto.get_ref<Valore::object_t&>();
    membri.emplace_hint(membri.end(), chiave, std::move(valore));
}

}  // namespace controllo
