#pragma once

#include <optional>

#include "base/contesto.h"
#include "base/target.h"
#include "inventory/memo.h"

namespace controllo {

// Refuses while the person holds a key or a button, and while the person uses the device
// (the keyboard, or else the mouse), except right after the helper's own input, which the
// event state counts too.
void personaLibera(Contesto& contesto, bool tastiera);

// Refuses a click whose pointer is not within 3 points of the target on each axis.
void verificaPuntatore(Contesto& contesto, Punto atteso);

// Between the events of a command: stops it once the front end asks it to stop ("annullata"),
// once the process is asked to end, or once the frontmost program is no longer the target's
// (an attached panel of it is fine), with "fuoco_cambiato". What the command holds is
// released by its guards as it unwinds.
void vigila(MemoIdentita& memo, const Target& target);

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

// What every input command does before its first event: the permission, the person's
// activity and the target in front are checked, then the event source is made, to be
// released however the command ends.
class ComandoInput {
public:
    ComandoInput(MemoIdentita& memo, const Target& target, bool tastiera);

    std::optional<Sorgente> sorgente() const { return *sorgente_; }

private:
    SorgenteComando sorgente_;
};

// From the point where a command may post, the time of the last synthetic input is stamped
// when it ends, however it ends.
class TimbroInput {
public:
    explicit TimbroInput(Contesto& contesto) : contesto_(contesto) {}
    ~TimbroInput();
    TimbroInput(const TimbroInput&) = delete;
    TimbroInput& operator=(const TimbroInput&) = delete;

private:
    Contesto& contesto_;
};

}  // namespace controllo
