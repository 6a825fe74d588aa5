#include "platform/simulata/scenario.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "base/errore.h"

namespace controllo::simulata {

std::string LettoreScenario::percorso(const std::string& p) const {
    if (p.empty() || p[0] == '/' || cartella.empty()) return p;
    return (std::filesystem::path(cartella) / p).lexically_normal().string();
}

void scenarioErrato(const std::string& dove, const std::string& cosa) {
    throw ErroreNativo("Lo scenario non è valido: " + dove + ": " + cosa + ".");
}

std::optional<double> numeroScenario(const Valore& oggetto, const char* chiave, const std::string& dove) {
    const auto it = oggetto.find(chiave);
    if (it == oggetto.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) scenarioErrato(dove + "." + chiave, "serve un numero");
    return it->get<double>();
}

std::optional<Microsecondi> secondiScenario(const Valore& oggetto, const char* chiave, const std::string& dove) {
    const auto secondi = numeroScenario(oggetto, chiave, dove);
    if (!secondi) return std::nullopt;
    if (!(std::fabs(*secondi) <= 1e12)) scenarioErrato(dove + "." + chiave, "serve un numero di secondi fino a 10^12");
    return inMicrosecondi(*secondi);
}

// The bounds are exact in a double, so the comparison decides before any conversion.
std::int64_t interoNelRango(const Valore& valore, const std::string& dove, std::int64_t minimo, std::int64_t massimo) {
    const double n = valore.is_number() ? valore.get<double>() : std::nan("");
    if (!(n >= static_cast<double>(minimo) && n <= static_cast<double>(massimo)) || n != std::floor(n))
        scenarioErrato(dove, "serve un intero da " + std::to_string(minimo) + " a " + std::to_string(massimo));
    return static_cast<std::int64_t>(n);
}

std::optional<std::int64_t> interoScenario(const Valore& oggetto, const char* chiave, const std::string& dove,
                                           std::int64_t minimo, std::int64_t massimo) {
    if (!numeroScenario(oggetto, chiave, dove)) return std::nullopt;
    return interoNelRango(oggetto[chiave], dove + "." + chiave, minimo, massimo);
}

std::optional<std::int32_t> pidScenario(const Valore& oggetto, const char* chiave, const std::string& dove) {
    const auto n = interoScenario(oggetto, chiave, dove, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max());
    return n ? std::optional<std::int32_t>(static_cast<std::int32_t>(*n)) : std::nullopt;
}

std::optional<std::uint32_t> finestraScenario(const Valore& oggetto, const char* chiave, const std::string& dove) {
    const auto n = interoScenario(oggetto, chiave, dove, 0, std::numeric_limits<std::uint32_t>::max());
    return n ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*n)) : std::nullopt;
}

std::optional<std::string> testoScenario(const Valore& oggetto, const char* chiave, const std::string& dove) {
    const auto it = oggetto.find(chiave);
    if (it == oggetto.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) scenarioErrato(dove + "." + chiave, "serve un testo");
    return it->get<std::string>();
}

std::optional<bool> booleanoScenario(const Valore& oggetto, const char* chiave, const std::string& dove) {
    const auto it = oggetto.find(chiave);
    if (it == oggetto.end() || it->is_null()) return std::nullopt;
    if (!it->is_boolean()) scenarioErrato(dove + "." + chiave, "serve true o false");
    return it->get<bool>();
}

namespace {

int politica(const Valore& voce, const std::string& dove) {
    const auto testo = testoScenario(voce, "politica", dove);
    if (!testo || *testo == "regolare") return 0;
    if (*testo == "accessoria") return 1;
    if (*testo == "proibita") return 2;
    scenarioErrato(dove + ".politica", "serve \"regolare\", \"accessoria\" o \"proibita\"");
}

Programma programmaDa(const Valore& voce, const LettoreScenario& lettore, const std::string& dove) {
    if (!voce.is_object()) scenarioErrato(dove, "serve un oggetto");
    Programma p;
    const auto pid = pidScenario(voce, "pid", dove);
    if (!pid) scenarioErrato(dove + ".pid", "manca");
    p.app.pid = *pid;
    if (auto b = testoScenario(voce, "bundle", dove)) p.app.bundle = lettore.percorso(*b);
    if (auto e = testoScenario(voce, "eseguibile", dove)) p.app.eseguibile = lettore.percorso(*e);
    p.app.nomeLocalizzato = testoScenario(voce, "nome", dove);
    p.app.identificatoreBundle = testoScenario(voce, "identificatoreBundle", dove);
    p.app.politica = politica(voce, dove);
    p.frontaleDopoAttivazione = pidScenario(voce, "frontaleDopoAttivazione", dove);
    return p;
}

Lancio lancioDa(const Valore& voce, const LettoreScenario& lettore, const std::string& dove) {
    if (!voce.is_object()) scenarioErrato(dove, "serve un oggetto");
    Lancio l;
    const auto percorso = testoScenario(voce, "percorso", dove);
    if (!percorso) scenarioErrato(dove + ".percorso", "manca");
    l.percorso = lettore.percorso(*percorso);
    l.errore = testoScenario(voce, "errore", dove);
    l.durata = secondiScenario(voce, "durata", dove).value_or(0);
    if (const auto it = voce.find("programma"); it != voce.end())
        l.programma = programmaDa(*it, lettore, dove + ".programma");
    return l;
}

const Valore& elencoScenario(const Valore& scenario, const char* chiave) {
    static const Valore vuoto = Valore::array();
    const auto it = scenario.find(chiave);
    if (it == scenario.end()) return vuoto;
    if (!it->is_array()) scenarioErrato(chiave, "serve un elenco");
    return *it;
}

}  // namespace

void leggiProgrammi(const Valore& scenario, const LettoreScenario& lettore, Modello& modello) {
    const auto& programmi = elencoScenario(scenario, "programmi");
    for (std::size_t i = 0; i < programmi.size(); ++i)
        modello.programmi.push_back(programmaDa(programmi[i], lettore, "programmi[" + std::to_string(i) + "]"));
    const auto& lanci = elencoScenario(scenario, "lanci");
    for (std::size_t i = 0; i < lanci.size(); ++i)
        modello.lanci.push_back(lancioDa(lanci[i], lettore, "lanci[" + std::to_string(i) + "]"));
    if (auto f = pidScenario(scenario, "frontale", "scenario")) modello.frontale = f;
    if (auto e = testoScenario(scenario, "erroreLancio", "scenario")) modello.erroreLancioPredefinito = e;
}

Modello modelloDaScenario(const Valore& scenario, const LettoreScenario& lettore) {
    if (!scenario.is_object()) scenarioErrato("scenario", "serve un oggetto JSON");
    Modello modello;
    if (auto t = secondiScenario(scenario, "tempo", "scenario")) modello.orologio = *t;
    if (auto a = booleanoScenario(scenario, "accessibilita", "scenario")) modello.accessibilita = *a;
    if (auto s = booleanoScenario(scenario, "schermo", "scenario")) modello.schermo = *s;
    if (auto c = booleanoScenario(scenario, "concessoSuRichiesta", "scenario")) modello.concessoSuRichiesta = *c;
    leggiProgrammi(scenario, lettore, modello);
    leggiServerFinestre(scenario, lettore, modello.finestre);
    leggiAccessibilita(scenario, lettore, modello.ax);
    leggiCatture(scenario, lettore, modello.catture);
    leggiPeriferiche(scenario, lettore, modello.eventi);
    return modello;
}

Modello modelloDaFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ErroreNativo("Non riesco a leggere lo scenario " + file + ".");
    const std::string testo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code errore;
    const auto cartella = std::filesystem::absolute(file, errore).parent_path();
    const LettoreScenario lettore{cartella.lexically_normal().string()};
    return modelloDaScenario(Valore::parse(testo), lettore);
}

}  // namespace controllo::simulata
