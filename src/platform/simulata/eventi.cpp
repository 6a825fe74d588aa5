#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace controllo::simulata {

namespace {

struct NomeTipo {
    int tipo;
    const char* nome;
};

constexpr NomeTipo nomiTipi[] = {
    {1, "sinistroGiu"},    {2, "sinistroSu"},
    {3, "destroGiu"},      {4, "destroSu"},
    {5, "spostamento"},    {6, "trascinaSinistro"},
    {7, "trascinaDestro"}, {10, "tastoGiu"},
    {11, "tastoSu"},       {12, "modificatori"},
    {22, "rotella"},       {altroGiu, "altroGiu"},
    {altroSu, "altroSu"},  {trascinaAltro, "trascinaAltro"},
};

// The event state of the real system answers "a long time" for a type never seen.
constexpr double maiAvvenuto = 1e9;

int numeroTipo(TipoEvento tipo) { return static_cast<int>(tipo); }

bool muovePuntatore(TipoEvento tipo) {
    return tipo == TipoEvento::spostamento || tipo == TipoEvento::trascinaSinistro ||
           tipo == TipoEvento::trascinaDestro;
}

bool eTasto(TipoEvento tipo) {
    return tipo == TipoEvento::tastoGiu || tipo == TipoEvento::tastoSu || tipo == TipoEvento::modificatori;
}

std::string utf8(const std::u16string& unita) {
    std::string testo;
    icu::UnicodeString(unita.data(), static_cast<int32_t>(unita.size())).toUTF8String(testo);
    return testo;
}

Valore rigaEvento(const EventoPostato& p) {
    const Evento& e = p.evento;
    Valore riga = {
        {"tempo", inSecondi(p.istante)}, {"evento", nomeTipoEvento(numeroTipo(e.tipo))}, {"tipo", numeroTipo(e.tipo)}};
    if (e.sorgente) riga["sorgente"] = e.sorgente->rif;
    if (eTasto(e.tipo)) {
        riga["codice"] = e.codiceTasto;
        riga["bandiere"] = e.bandiere;
        riga["testo"] = utf8(e.unicode);
        riga["unita"] = e.unicode.size();
        return riga;
    }
    riga["x"] = e.punto.x;
    riga["y"] = e.punto.y;
    if (e.tipo == TipoEvento::rotella) {
        riga["verticale"] = e.ruote[0];
        riga["orizzontale"] = e.ruote[1];
        return riga;
    }
    riga["pulsante"] = e.pulsante;
    riga["statoClic"] = e.statoClic;
    return riga;
}

// A log that cannot be opened is left out: the helper never complains on its own.
void scriviRegistro(Periferiche& p, const Valore& riga) {
    if (!p.registro) return;
    if (!p.fileRegistro) {
        std::FILE* file = std::fopen(p.registro->c_str(), "a");
        if (!file) return;
        p.fileRegistro.reset(file, std::fclose);
    }
    const std::string testo = riga.dump(-1, ' ', false, Valore::error_handler_t::replace) + "\n";
    std::fwrite(testo.data(), 1, testo.size(), p.fileRegistro.get());
    std::fflush(p.fileRegistro.get());
}

bool creabile(const Periferiche& p, TipoEvento tipo) {
    return std::find(p.nonCreabili.begin(), p.nonCreabili.end(), numeroTipo(tipo)) == p.nonCreabili.end();
}

}  // namespace

std::string nomeTipoEvento(int tipo) {
    for (const auto& n : nomiTipi)
        if (n.tipo == tipo) return n.nome;
    return std::to_string(tipo);
}

std::optional<Sorgente> Desktop::creaSorgente() {
    auto& p = modello.eventi;
    if (!p.sorgenti) return std::nullopt;
    p.sorgentiAperte.push_back(Sorgente{++p.sorgentiCreate});
    return p.sorgentiAperte.back();
}

void Desktop::rilasciaSorgente(Sorgente sorgente) {
    auto& aperte = modello.eventi.sorgentiAperte;
    aperte.erase(std::remove(aperte.begin(), aperte.end(), sorgente), aperte.end());
}

double Desktop::secondiDallUltimoEvento(TipoEvento tipo) {
    const auto& p = modello.eventi;
    const int numero = numeroTipo(tipo);
    std::optional<Microsecondi> ultimo;
    for (const auto& g : p.persona)
        if (g.tipo == numero && g.istante <= modello.orologio) ultimo = std::max(ultimo.value_or(g.istante), g.istante);
    if (const auto it = p.ultimoPostato.find(numero); it != p.ultimoPostato.end())
        ultimo = std::max(ultimo.value_or(it->second), it->second);
    if (!ultimo) return maiAvvenuto;
    return inSecondi(modello.orologio - *ultimo);
}

// Only the person's gestures: the simulated desktop knows which events are the helper's.
std::optional<double> Desktop::secondiDallaPersona() {
    std::optional<Microsecondi> ultimo;
    for (const auto& g : modello.eventi.persona)
        if (g.istante <= modello.orologio) ultimo = std::max(ultimo.value_or(g.istante), g.istante);
    if (!ultimo) return maiAvvenuto;
    return inSecondi(modello.orologio - *ultimo);
}

std::optional<Punto> Desktop::posizionePuntatore() {
    if (!modello.eventi.puntatoreLeggibile) return std::nullopt;
    return modello.eventi.puntatore;
}

std::optional<Evento> Desktop::eventoMouse(std::optional<Sorgente> sorgente, TipoEvento tipo, Punto punto,
                                           int pulsante) {
    if (!creabile(modello.eventi, tipo)) return std::nullopt;
    Evento e{.tipo = tipo, .sorgente = sorgente, .punto = punto, .pulsante = pulsante};
    e.statoClic = muovePuntatore(tipo) ? 0 : 1;
    return e;
}

std::optional<Evento> Desktop::eventoRotella(std::optional<Sorgente> sorgente, std::int32_t verticale,
                                             std::int32_t orizzontale) {
    if (!creabile(modello.eventi, TipoEvento::rotella)) return std::nullopt;
    Evento e{.tipo = TipoEvento::rotella, .sorgente = sorgente, .punto = modello.eventi.puntatore, .statoClic = 0};
    e.ruote[0] = verticale;
    e.ruote[1] = orizzontale;
    return e;
}

std::optional<Evento> Desktop::eventoTastiera(std::optional<Sorgente> sorgente, std::uint16_t codice, bool giu) {
    const TipoEvento tipo = giu ? TipoEvento::tastoGiu : TipoEvento::tastoSu;
    if (!creabile(modello.eventi, tipo)) return std::nullopt;
    return Evento{.tipo = tipo, .sorgente = sorgente, .statoClic = 0, .codiceTasto = codice};
}

void Desktop::posta(const Evento& evento) {
    auto& p = modello.eventi;
    const EventoPostato postato{modello.orologio, evento};
    ++modello.eventiPostati;
    p.ultimoPostato[numeroTipo(evento.tipo)] = modello.orologio;
    if (muovePuntatore(evento.tipo) && !p.trattenuto) p.puntatore = evento.punto;
    if (p.registro) scriviRegistro(p, rigaEvento(postato));
    if (modello.registra) p.postati.push_back(postato);
}

void Desktop::spostaPuntatore(Punto punto) {
    auto& p = modello.eventi;
    if (modello.registra) p.salti.push_back(Salto{modello.orologio, punto});
    if (!p.trattenuto) p.puntatore = punto;
    scriviRegistro(p,
                   Valore{{"tempo", inSecondi(modello.orologio)}, {"evento", "salto"}, {"x", punto.x}, {"y", punto.y}});
}

namespace {

int tipoScenario(const Valore& valore, const std::string& dove) {
    if (valore.is_number_integer())
        return static_cast<int>(interoNelRango(valore, dove, 0, std::numeric_limits<std::int32_t>::max()));
    if (valore.is_string())
        for (const auto& n : nomiTipi)
            if (valore.get_ref<const std::string&>() == n.nome) return n.tipo;
    scenarioErrato(dove, "serve il nome o il numero di un tipo di evento");
}

const Valore* membro(const Valore& oggetto, const char* chiave) {
    const auto it = oggetto.find(chiave);
    return it == oggetto.end() || it->is_null() ? nullptr : &*it;
}

void leggiPuntatore(const Valore& voce, Periferiche& p) {
    const std::string dove = "puntatore";
    if (!voce.is_object()) scenarioErrato(dove, "serve un oggetto");
    p.puntatore.x = numeroScenario(voce, "x", dove).value_or(0);
    p.puntatore.y = numeroScenario(voce, "y", dove).value_or(0);
    p.puntatoreLeggibile = booleanoScenario(voce, "leggibile", dove).value_or(true);
    p.trattenuto = booleanoScenario(voce, "trattenuto", dove).value_or(false);
}

GestoPersona gestoDa(const Valore& voce, Microsecondi inizio, const std::string& dove) {
    if (!voce.is_object()) scenarioErrato(dove, "serve un oggetto");
    const Valore* tipo = membro(voce, "tipo");
    if (!tipo) scenarioErrato(dove + ".tipo", "manca");
    const auto prima = secondiScenario(voce, "prima", dove);
    const auto dopo = secondiScenario(voce, "dopo", dove);
    if (prima.has_value() == dopo.has_value()) scenarioErrato(dove, "serve \"prima\" oppure \"dopo\"");
    return GestoPersona{tipoScenario(*tipo, dove + ".tipo"), prima ? inizio - *prima : inizio + *dopo};
}

const Valore* elenco(const Valore& scenario, const char* chiave) {
    const Valore* v = membro(scenario, chiave);
    if (v && !v->is_array()) scenarioErrato(chiave, "serve un elenco");
    return v;
}

}  // namespace

void leggiPeriferiche(const Valore& scenario, const LettoreScenario&, Periferiche& p) {
    if (const Valore* puntatore = membro(scenario, "puntatore")) leggiPuntatore(*puntatore, p);
    p.sorgenti = booleanoScenario(scenario, "sorgenti", "scenario").value_or(true);
    if (const Valore* tipi = elenco(scenario, "eventiNonCreabili"))
        for (std::size_t i = 0; i < tipi->size(); ++i)
            p.nonCreabili.push_back(tipoScenario((*tipi)[i], "eventiNonCreabili[" + std::to_string(i) + "]"));
    const Microsecondi inizio = secondiScenario(scenario, "tempo", "scenario").value_or(Modello{}.orologio);
    if (const Valore* gesti = elenco(scenario, "persona"))
        for (std::size_t i = 0; i < gesti->size(); ++i)
            p.persona.push_back(gestoDa((*gesti)[i], inizio, "persona[" + std::to_string(i) + "]"));
}

}  // namespace controllo::simulata
