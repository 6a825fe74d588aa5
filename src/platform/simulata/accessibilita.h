#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo::simulata {

// One attribute read: a value (none at all is a success without a value) or an error code.
struct AttributoSimulato {
    ErroreAX errore = ErroreAX::nessuno;
    OggettoAX valore;
};

// An accessibility element: its attributes by name (attributoTitolo, attributoGenitore...), its owning
// process (absent: asking for it fails) and the window number that azioneSolleva brings forward.
struct ElementoSimulato {
    std::optional<std::int32_t> pid;
    std::map<std::string, AttributoSimulato> attributi;
    std::optional<std::uint32_t> finestra;
};

// An action performed on an element, in order.
struct AzioneSimulata {
    ElementoAX elemento;
    std::string azione;
};

// The accessibility tree of every process. Element `rif` n is elementi[n - 1]; a process
// listed in `applicazioni` is represented by that element, any other by one that answers
// nothing.
struct Accessibilita {
    std::vector<ElementoSimulato> elementi;
    std::map<std::int32_t, std::uint64_t> applicazioni;
    std::vector<AzioneSimulata> azioni;
    int letture = 0;  // attribute and pid reads, so a test can tell that none was made

    // Adds an element and gives its reference.
    ElementoAX aggiungi(ElementoSimulato elemento);
    const ElementoSimulato* elemento(ElementoAX e) const;
};

}  // namespace controllo::simulata
