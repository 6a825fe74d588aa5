#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/contesto.h"
#include "platform/piattaforma.h"

namespace controllo {

// One on-screen window as the window server lists it; `info` is its whole dictionary.
struct FinestraGrezza {
    std::uint32_t id = 0;
    std::int32_t pid = 0;
    Rettangolo bounds;
    Valore info = Valore::object();
};

// The title of the parent's test window.
inline constexpr const char* titoloProva = "Tamrin · prova del controllo";

// The visible windows front to back; malformed, transparent and empty ones are left out.
std::vector<FinestraGrezza> grezze(Contesto& contesto);

// The focused window of a process alone when it has one, otherwise all its windows.
std::vector<ElementoAX> finestreAX(Contesto& contesto, std::int32_t pid);

// A failed read, or a successful one without a value, is absent.
std::optional<OggettoAX> attributoAX(Contesto& contesto, ElementoAX elemento, const std::string& nome);
std::string titoloAX(Contesto& contesto, ElementoAX elemento);

// `kCGWindowName` as text, or "" when absent or of another kind.
const std::string& titoloFinestra(const FinestraGrezza& finestra);

}  // namespace controllo
