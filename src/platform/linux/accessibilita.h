#pragma once

// The accessibility elements every Linux desktop backend answers from its own window list: an
// application by its pid, a window by its number, and the attributes both are read for.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo::linuxcomune {

ElementoAX elementoApplicazione(std::int32_t pid);
ElementoAX elementoFinestra(std::uint64_t numero);
// The pid an application's element names, or the number a window's element names; nothing for
// an element of the other kind or none.
std::optional<std::int32_t> pidApplicazioneAX(ElementoAX elemento);
std::optional<std::uint64_t> numeroFinestraAX(ElementoAX elemento);

// An application's windows as its backend lists them, front to back, and the focused window
// when it is one of them.
struct FinestreApplicazioneAX {
    std::vector<std::uint64_t> finestre;
    std::optional<std::uint64_t> attiva;
};

// Role, title, windows and the focused window of an application; each source is asked only for
// the attribute that needs it.
RispostaAX attributoApplicazione(const std::string& nome,
                                 const std::function<std::optional<Applicazione>()>& applicazione,
                                 const std::function<FinestreApplicazioneAX()>& finestre);

// What a window's attributes are read from.
struct FinestraAX {
    std::string titolo;
    Rettangolo area;
    std::uint64_t genitore = 0;  // the window it is transient for; 0 for none
    std::string sottoruolo;
};

RispostaAX attributoFinestra(const std::string& nome, const FinestraAX& finestra);

}  // namespace controllo::linuxcomune
