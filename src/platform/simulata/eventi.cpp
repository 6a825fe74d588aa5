#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"

namespace controllo::simulata {

std::optional<Sorgente> Desktop::creaSorgente() { return std::nullopt; }

void Desktop::rilasciaSorgente(Sorgente) {}

double Desktop::secondiDallUltimoEvento(TipoEvento) { return 1e9; }

std::optional<Punto> Desktop::posizionePuntatore() { return std::nullopt; }

std::optional<Evento> Desktop::eventoMouse(std::optional<Sorgente>, TipoEvento, Punto, int) { return std::nullopt; }

std::optional<Evento> Desktop::eventoRotella(std::optional<Sorgente>, std::int32_t, std::int32_t) {
    return std::nullopt;
}

std::optional<Evento> Desktop::eventoTastiera(std::optional<Sorgente>, std::uint16_t, bool) { return std::nullopt; }

void Desktop::posta(const Evento&) {}

void Desktop::spostaPuntatore(Punto) {}


void leggiPeriferiche(const Valore&, const LettoreScenario&, Periferiche&) {}

}  // namespace controllo::simulata
