#include "input/guardia.h"

#include <charconv>
#include <cmath>
#include <string>

#include <algorithm>

#include "activation/attivazione.h"
#include "activation/gruppo.h"
#include "base/errore.h"
#include "inventory/ruolo.h"

namespace controllo {

namespace {

constexpr double graziaDopoSintetico = 0.4;
constexpr const char* messaggioPersonaAttiva =
    "La persona sta usando il mouse o la tastiera: aspetta che abbia finito prima di riprovare.";
constexpr double quieteMinima = 0.65;
constexpr double tolleranzaPuntatore = 3;
// Another helper's text or drag usually ends within this; a longer one is refused.
constexpr std::int64_t attesaTurno = 2000000;
constexpr std::int64_t pausaTurno = 50000;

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

namespace {

void personaFerma(Contesto& contesto, double inizio) {
    Piattaforma& p = contesto.piattaforma;
    const auto secondi = p.secondiDallaPersona();
    if (secondi && *secondi < p.adesso() - inizio) throw Errore{"persona_attiva", messaggioPersonaAttiva};
}

void nessunaPresa(Contesto& contesto, Dispositivo dispositivo) {
    if (!contesto.piattaforma.afferrato(dispositivo)) return;
    if (dispositivo == Dispositivo::tastiera)
        throw Errore{"fuoco_cambiato",
                     "Un altro programma ha preso la tastiera (un menu aperto, per esempio): i tasti non arriverebbero "
                     "al programma scelto."};
    throw Errore{"fuoco_cambiato",
                 "Un altro programma ha preso il mouse (un menu aperto, per esempio): il clic non arriverebbe al "
                 "programma scelto."};
}

bool delBersaglio(MemoIdentita& memo, const Target& target, const FinestraSotto& sotto) {
    if (sotto.pid <= 0 || sotto.finestra == 0) return false;
    if (!memo.haChiave(sotto.pid, target.chiave) && !allegata(memo, sotto.pid, target.chiave)) return false;
    const auto tutte = gruppo(memo, target).tutte;
    return std::any_of(tutte.begin(), tutte.end(), [&](const FinestraGrezza& f) { return f.id == sotto.finestra; });
}

}  // namespace

void vigila(MemoIdentita& memo, const Target& target, const ComandoInput& comando) {
    Contesto& contesto = memo.contesto();
    if (contesto.seguito.arresto.stop_requested())
        throw Errore{"annullata", "L'azione è stata annullata prima di finire."};
    if (contesto.piattaforma.daTerminare())
        throw ErroreNativo("Il controllo sta terminando: l'azione è stata interrotta.");
    personaFerma(contesto, comando.inizio());
    fuoco(memo, target);
    if (comando.dispositivo() == Dispositivo::tastiera) nessunaPresa(contesto, Dispositivo::tastiera);
}

void primaDellaPressione(MemoIdentita& memo, const Target& target, Punto punto) {
    Contesto& contesto = memo.contesto();
    nessunaPresa(contesto, Dispositivo::puntatore);
    const auto sotto = contesto.piattaforma.finestraSotto(punto);
    if (!sotto || delBersaglio(memo, target, *sotto)) return;
    throw Errore{"puntatore",
                 "Sul punto del clic c'è la finestra di un altro programma (un menu, un avviso, una finestra sempre in "
                 "primo piano): non faccio clic."};
}

void postaMouse(Contesto& contesto, TipoEvento tipo, Punto punto, int pulsante, std::optional<Sorgente> sorgente) {
    if (const auto evento = contesto.piattaforma.eventoMouse(sorgente, tipo, punto, pulsante))
        contesto.piattaforma.posta(*evento);
}

namespace {

double libera(MemoIdentita& memo, bool tastiera) {
    richiediAccessibilita(memo.contesto());
    personaLibera(memo.contesto(), tastiera);
    return memo.contesto().piattaforma.adesso();
}

Piattaforma& attivato(MemoIdentita& memo, const Target& target) {
    attiva(memo, target);
    return memo.contesto().piattaforma;
}

}  // namespace

TurnoInput::TurnoInput(Contesto& contesto) : piattaforma_(contesto.piattaforma) {
    for (std::int64_t atteso = 0; !piattaforma_.prendiTurno(); atteso += pausaTurno) {
        if (contesto.seguito.arresto.stop_requested())
            throw Errore{"annullata", "L'azione è stata annullata prima di finire."};
        if (atteso >= attesaTurno || piattaforma_.daTerminare())
            throw Errore{"occupato",
                         "Un altro controllo sta usando il mouse e la tastiera su questo schermo: riprova tra poco."};
        piattaforma_.dormi(pausaTurno);
    }
}

TurnoInput::~TurnoInput() {
    try {
        piattaforma_.lasciaTurno();
    } catch (const std::exception&) {
    }
}

ComandoInput::ComandoInput(MemoIdentita& memo, const Target& target, bool tastiera)
    : turno_(memo.contesto()),
      inizio_(libera(memo, tastiera)),
      sorgente_(attivato(memo, target)),
      dispositivo_(tastiera ? Dispositivo::tastiera : Dispositivo::puntatore) {}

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
