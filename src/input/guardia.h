#pragma once

#include <optional>

#include "base/contesto.h"

namespace controllo {

// Refuses while the person uses the device (the keyboard, or else the mouse), except
// right after the helper's own input, which the event state counts too.
void personaLibera(Contesto& contesto, bool tastiera);

// Refuses a click whose pointer is not within 3 points of the target on each axis.
void verificaPuntatore(Contesto& contesto, Punto atteso);

// Creates and posts one mouse event; one that cannot be created is left out.
void postaMouse(Contesto& contesto, TipoEvento tipo, Punto punto, int pulsante, std::optional<Sorgente> sorgente);

// The event source of one command, released however the command ends.
class SorgenteComando {
public:
    explicit SorgenteComando(Piattaforma& piattaforma);
    ~SorgenteComando();
    SorgenteComando(const SorgenteComando&) = delete;
    SorgenteComando& operator=(const SorgenteComando&) = delete;

    std::optional<Sorgente> operator*() const { return sorgente_; }

private:
    Piattaforma& piattaforma_;
    std::optional<Sorgente> sorgente_;
};

}  // namespace controllo
