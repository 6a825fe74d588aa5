#include "input/guardia.h"

#include <charconv>
#include <cmath>
#include <string>

#include "activation/attivazione.h"
#include "base/errore.h"

namespace controllo {

namespace {

constexpr double graziaDopoSintetico = 0.4;
constexpr const char* messaggioPersonaAttiva =
    "La persona sta usando il mouse o la tastiera: aspetta che abbia finito prima di riprovare.";
constexpr double quieteMinima = 0.65;
constexpr double tolleranzaPuntatore = 3;

constexpr TipoEvento tipiTastiera[] = {TipoEvento::tastoGiu, TipoEvento::tastoSu, TipoEvento::modificatori};
constexpr TipoEvento tipiMouse[] = {
    TipoEvento::spostamento, TipoEvento::sinistroGiu,      TipoEvento::sinistroSu,     TipoEvento::destroGiu,
    TipoEvento::destroSu,    TipoEvento::trascinaSinistro, TipoEvento::trascinaDestro, TipoEvento::rotella,
};

template <std::size_t N>
void nessunoRecente(Piattaforma& piattaforma, const TipoEvento (&tipi)[N]) {
    for (const TipoEvento tipo : tipi)
        if (piattaforma.secondiDallUltimoEvento(tipo) < quieteMinima)
            throw Errore{"persona_attiva", messaggioPersonaAttiva};
}

// printf would follow the process locale and could write a comma. The largest double
// takes 309 digits before the point.
std::string unDecimale(double valore) {
    char testo[400];
    const auto fine = std::to_chars(testo, testo + sizeof testo, valore, std::chars_format::fixed, 1).ptr;
    return std::string(testo, fine);
}

std::string messaggioPuntatore(Punto atteso, Punto misurato) {
    return "Il puntatore non è sul bersaglio: atteso (" + unDecimale(atteso.x) + ", " + unDecimale(atteso.y) +
           "), misurato (" + unDecimale(misurato.x) + ", " + unDecimale(misurato.y) + "). Non faccio clic.";
}

bool vicino(double misurato, double atteso) { return std::fabs(misurato - atteso) <= tolleranzaPuntatore; }

}  // namespace

void personaLibera(Contesto& contesto, bool tastiera) {
    if (contesto.piattaforma.personaTiene()) throw Errore{"persona_attiva", messaggioPersonaAttiva};
    if (contesto.piattaforma.adesso() - contesto.ultimoInputSintetico < graziaDopoSintetico) return;
    if (tastiera)
        nessunoRecente(contesto.piattaforma, tipiTastiera);
    else
        nessunoRecente(contesto.piattaforma, tipiMouse);
}

void verificaPuntatore(Contesto& contesto, Punto atteso) {
    const auto misurato = contesto.piattaforma.posizionePuntatore();
    if (!misurato) throw Errore{"puntatore", "Non riesco a verificare la posizione del puntatore: non faccio clic."};
    if (vicino(misurato->x, atteso.x) && vicino(misurato->y, atteso.y)) return;
    throw Errore{"puntatore", messaggioPuntatore(atteso, *misurato)};
}

void vigila(MemoIdentita& memo, const Target& target) {
    if (memo.contesto().seguito.arresto.stop_requested())
        throw Errore{"annullata", "L'azione è stata annullata prima di finire."};
    if (memo.contesto().piattaforma.daTerminare())
        throw ErroreNativo("Il controllo sta terminando: l'azione è stata interrotta.");
    fuoco(memo, target);
}

void postaMouse(Contesto& contesto, TipoEvento tipo, Punto punto, int pulsante, std::optional<Sorgente> sorgente) {
    if (const auto evento = contesto.piattaforma.eventoMouse(sorgente, tipo, punto, pulsante))
        contesto.piattaforma.posta(*evento);
}

namespace {

Piattaforma& pronta(MemoIdentita& memo, const Target& target, bool tastiera) {
    richiediAccessibilita(memo.contesto());
    personaLibera(memo.contesto(), tastiera);
    attiva(memo, target);
    return memo.contesto().piattaforma;
}

}  // namespace

ComandoInput::ComandoInput(MemoIdentita& memo, const Target& target, bool tastiera)
    : sorgente_(pronta(memo, target, tastiera)) {}

SorgenteComando::SorgenteComando(Piattaforma& piattaforma)
    : piattaforma_(piattaforma), sorgente_(piattaforma.creaSorgente()) {}

// A guard that ends a command which failed must not fail in turn.
SorgenteComando::~SorgenteComando() {
    try {
        if (sorgente_) piattaforma_.rilasciaSorgente(*sorgente_);
    } catch (const std::exception&) {
    }
}

TimbroInput::~TimbroInput() {
    try {
        contesto_.ultimoInputSintetico = contesto_.piattaforma.adesso();
    } catch (const std::exception&) {
    }
}

}  // namespace controllo
