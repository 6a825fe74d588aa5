#include "input/coordinate.h"

#include "activation/gruppo.h"
#include "base/errore.h"
#include "base/lettori.h"

namespace controllo {

namespace {

[[noreturn]] void coordinateErrate() {
    throw Errore{"coordinate", "Le coordinate devono essere fra 0 e 1000, relative alla finestra."};
}

double coordinata(const Valore& richiesta, std::string_view campo) {
    const auto valore = numero(richiesta, campo);
    if (!valore) coordinateErrate();
    return *valore;
}

// Written so that NaN fails too.
bool nelRiquadro(double valore) { return valore >= 0 && valore <= 1000; }

}  // namespace

Punto punto(MemoIdentita& memo, const Target& target, const Valore& richiesta, std::string_view campoX,
            std::string_view campoY) {
    const double orizzontale = coordinata(richiesta, campoX);
    const double verticale = coordinata(richiesta, campoY);
    if (!nelRiquadro(orizzontale) || !nelRiquadro(verticale)) coordinateErrate();
    const Rettangolo area = gruppo(memo, target).area;
    return Punto{orizzontale * area.larghezza / 1000 + area.x, verticale * area.altezza / 1000 + area.y};
}

}  // namespace controllo
