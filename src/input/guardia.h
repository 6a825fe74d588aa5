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

// The turn at the input that helpers on one desktop share, given back however the command
// ends. While another helper holds it the command waits a little, then fails with "occupato".
class TurnoInput {
public:
    explicit TurnoInput(Contesto& contesto);
    ~TurnoInput();
    TurnoInput(const TurnoInput&) = delete;
    TurnoInput& operator=(const TurnoInput&) = delete;

private:
    Piattaforma& piattaforma_;
};

// What every input command does before its first event: the turn at the input is taken, the
// permission, the person's activity and the target in front are checked, then the event source
// is made; the source and the turn are given back however the command ends.
class ComandoInput {
public:
    ComandoInput(MemoIdentita& memo, const Target& target, bool tastiera);

    std::optional<Sorgente> sorgente() const { return *sorgente_; }
    Dispositivo dispositivo() const { return dispositivo_; }
    // The moment the person was last seen idle: any event of theirs after it stops the command.
    double inizio() const { return inizio_; }

private:
    TurnoInput turno_;
    double inizio_ = 0;
    SorgenteComando sorgente_;
    Dispositivo dispositivo_;
};

// Between the events of a command: stops it once the front end asks it to stop ("annullata"),
// once the process is asked to end, once the person
// used the keyboard or the mouse since the command began ("persona_attiva"), once the frontmost
// program is no longer the target's (an attached panel of it is fine) and, for the keyboard,
// once another program holds the keyboard ("fuoco_cambiato"). What the command holds is released
// by its guards as it unwinds.
void vigila(MemoIdentita& memo, const Target& target, const ComandoInput& comando);

// Before a press (or the wheel) at the point: no other program holds the pointer, and the window
// the press would reach, through whatever is stacked over the target, is one of the target's own
// windows and owned by the target ("puntatore" otherwise). Nothing is pressed when it fails.
void primaDellaPressione(MemoIdentita& memo, const Target& target, Punto punto);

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
