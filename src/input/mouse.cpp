#include "input/mouse.h"

#include <algorithm>
#include <cmath>

#include "base/errore.h"
#include "base/lettori.h"
#include "input/coordinate.h"
#include "input/guardia.h"

namespace controllo {

namespace {

constexpr std::int64_t pausaPrimaDellaVerifica = 25000;
constexpr std::int64_t pausaFraIClic = 70000;
constexpr std::int64_t pausaDopoLaPressione = 80000;
constexpr std::int64_t pausaPasso = 12000;
constexpr int passiTrascinamento = 12;

struct Pulsante {
    TipoEvento giu;
    TipoEvento su;
    int numero;
};

constexpr Pulsante sinistro{TipoEvento::sinistroGiu, TipoEvento::sinistroSu, pulsanteSinistro};
constexpr Pulsante destro{TipoEvento::destroGiu, TipoEvento::destroSu, pulsanteDestro};

// The person finds the pointer where they left it, however the action ends, except after
// a plain move; where the person took the mouse during the action, where they put it.
class RitornoPuntatore {
public:
    RitornoPuntatore(Piattaforma& piattaforma, bool torna)
        : piattaforma_(piattaforma), origine_(torna ? piattaforma.posizionePuntatore() : std::nullopt) {}
    ~RitornoPuntatore() {
        try {
            if (origine_) piattaforma_.spostaPuntatore(*origine_);
        } catch (const std::exception&) {
        }
    }
    RitornoPuntatore(const RitornoPuntatore&) = delete;
    RitornoPuntatore& operator=(const RitornoPuntatore&) = delete;

    void restaDove(std::optional<Punto> persona) {
        if (origine_) origine_ = persona;
    }

private:
    Piattaforma& piattaforma_;
    std::optional<Punto> origine_;
};

// What one command works with once the pointer's start has been noted.
struct Azione {
    MemoIdentita& memo;
    Contesto& contesto;
    const Target& target;
    const Valore& richiesta;
    const ComandoInput& comando;
    RitornoPuntatore& ritorno;
    std::optional<Sorgente> sorgente;
    Punto punto;
};

void posta(const Azione& a, TipoEvento tipo, Punto punto, int pulsante) {
    postaMouse(a.contesto, tipo, punto, pulsante, a.sorgente);
}

// The pointer stays where the person moved it.
void vigilaMouse(const Azione& a) {
    try {
        vigila(a.memo, a.target, a.comando);
    } catch (const Errore& e) {
        if (e.codice == "persona_attiva") a.ritorno.restaDove(a.contesto.piattaforma.posizionePuntatore());
        throw;
    }
}

void raggiungi(const Azione& a, int pulsante) {
    posta(a, TipoEvento::spostamento, a.punto, pulsante);
    a.contesto.piattaforma.dormi(pausaPrimaDellaVerifica);
    vigilaMouse(a);
    verificaPuntatore(a.contesto, a.punto);
}

void secondoClic(const Azione& a) {
    for (const TipoEvento tipo : {TipoEvento::sinistroGiu, TipoEvento::sinistroSu}) {
        auto evento = a.contesto.piattaforma.eventoMouse(a.sorgente, tipo, a.punto, pulsanteSinistro);
        if (!evento) continue;
        evento->statoClic = 2;
        a.contesto.piattaforma.posta(*evento);
    }
}

void clic(const Azione& a, const Pulsante& p, bool doppio) {
    raggiungi(a, p.numero);
    primaDellaPressione(a.memo, a.target, a.punto);
    posta(a, p.giu, a.punto, p.numero);
    posta(a, p.su, a.punto, p.numero);
    if (!doppio) return;
    a.contesto.piattaforma.dormi(pausaFraIClic);
    vigilaMouse(a);
    primaDellaPressione(a.memo, a.target, a.punto);
    secondoClic(a);
}

Punto passo(Punto da, Punto a, int i) {
    return Punto{(a.x - da.x) * i / passiTrascinamento + da.x, (a.y - da.y) * i / passiTrascinamento + da.y};
}

// A drag that stops half-way lets the button go where it was pressed, inside the target's
// window, rather than drop what it carries wherever the pointer had got to.
class PulsantePremuto {
public:
    explicit PulsantePremuto(const Azione& a) : a_(a) {
        posta(a_, TipoEvento::sinistroGiu, a_.punto, pulsanteSinistro);
    }
    ~PulsantePremuto() {
        if (!premuto_) return;
        try {
            posta(a_, TipoEvento::sinistroSu, a_.punto, pulsanteSinistro);
        } catch (const std::exception&) {
        }
    }
    PulsantePremuto(const PulsantePremuto&) = delete;
    PulsantePremuto& operator=(const PulsantePremuto&) = delete;

    void rilascia(Punto dove) {
        premuto_ = false;
        posta(a_, TipoEvento::sinistroSu, dove, pulsanteSinistro);
    }

private:
    const Azione& a_;
    bool premuto_ = true;
};

void trascina(const Azione& a) {
    const Punto fine = punto(a.memo, a.target, a.richiesta, "aX", "aY");
    raggiungi(a, pulsanteSinistro);
    primaDellaPressione(a.memo, a.target, fine);
    primaDellaPressione(a.memo, a.target, a.punto);
    PulsantePremuto pulsante(a);
    a.contesto.piattaforma.dormi(pausaDopoLaPressione);
    for (int i = 1; i <= passiTrascinamento; ++i) {
        vigilaMouse(a);
        posta(a, TipoEvento::trascinaSinistro, passo(a.punto, fine, i), pulsanteSinistro);
        a.contesto.piattaforma.dormi(pausaPasso);
    }
    vigilaMouse(a);
    pulsante.rilascia(fine);
}

// Values that are not finite count as no movement; the rest is limited to what the wheel carries.
std::int32_t delta(const Valore& richiesta, std::string_view campo) {
    const double valore = numero(richiesta, campo).value_or(0);
    if (!std::isfinite(valore)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(valore), -2147483648.0, 2147483647.0));
}

void scorri(const Azione& a) {
    primaDellaPressione(a.memo, a.target, a.punto);
    const std::int32_t orizzontale = delta(a.richiesta, "deltaX");
    const std::int32_t verticale = delta(a.richiesta, "deltaY");
    auto evento = a.contesto.piattaforma.eventoRotella(a.sorgente, verticale, orizzontale);
    if (!evento) return;
    evento->punto = a.punto;
    a.contesto.piattaforma.posta(*evento);
}

void eseguiAzione(const Azione& a, const std::string& azione) {
    if (azione == "clic") return clic(a, sinistro, false);
    if (azione == "destro") return clic(a, destro, false);
    if (azione == "doppio") return clic(a, sinistro, true);
    if (azione == "muovi") return posta(a, TipoEvento::spostamento, a.punto, pulsanteSinistro);
    if (azione == "trascina") return trascina(a);
    if (azione == "scorri") return scorri(a);
    throw Errore{"azione", "Azione del mouse non riconosciuta."};
}

}  // namespace

void mouse(MemoIdentita& memo, const Target& target, const Valore& richiesta) {
    const ComandoInput comando(memo, target, false);
    Contesto& contesto = memo.contesto();
    const std::string azione = testo(richiesta, "azione");
    const Punto dove = punto(memo, target, richiesta);
    const TimbroInput timbro(contesto);
    RitornoPuntatore ritorno(contesto.piattaforma, azione != "muovi");
    const Azione a{memo, contesto, target, richiesta, comando, ritorno, comando.sorgente(), dove};
    eseguiAzione(a, azione);
}

}  // namespace controllo
