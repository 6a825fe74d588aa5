#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/piattaforma.h"
#include "platform/simulata/tempo.h"

namespace controllo::simulata {

// Event types the person can produce beyond those the helper posts: the other (middle) button.
constexpr int altroGiu = 25;
constexpr int altroSu = 26;
constexpr int trascinaAltro = 27;

// One event of the person at a virtual time. The type is the platform's number, so the
// person can use buttons the helper never posts.
struct GestoPersona {
    int tipo = 0;
    Microsecondi istante = 0;
};

struct EventoPostato {
    Microsecondi istante = 0;
    Evento evento;
};

// A jump of the pointer without an event.
struct Salto {
    Microsecondi istante = 0;
    Punto punto;
};

// The pointer, the person's activity and every event the helper posts.
struct Periferiche {
    Punto puntatore;
    bool puntatoreLeggibile = true;  // false: the pointer's position cannot be read
    bool trattenuto = false;         // the person holds the pointer: posted moves and warps leave it
    bool sorgenti = true;            // false: no event source can be created
    std::vector<int> nonCreabili;    // event types whose creation fails
    std::vector<GestoPersona> persona;
    std::optional<std::string> registro;  // file the posted events are appended to, one JSON line each

    // What the helper did.
    std::vector<EventoPostato> postati;
    std::vector<Salto> salti;
    std::map<int, Microsecondi> ultimoPostato;  // event type -> virtual time of the helper's last one
    std::vector<Sorgente> sorgentiAperte;
    std::uint64_t sorgentiCreate = 0;
    std::shared_ptr<std::FILE> fileRegistro;  // opened on the first line written
};

// The name of a platform event type in scenarios and in the log, or the number as text.
std::string nomeTipoEvento(int tipo);

}  // namespace controllo::simulata
