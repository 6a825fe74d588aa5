#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/simulata/desktop.h"

namespace controllo::simulata {

// Relative paths of a scenario are taken from the scenario file's folder.
struct LettoreScenario {
    std::string cartella;
    std::string percorso(const std::string& p) const;
};

// Builds the model a scenario describes; throws ErroreNativo naming what is wrong.
Modello modelloDaScenario(const Valore& scenario, const LettoreScenario& lettore);
Modello modelloDaFile(const std::string& file);

// Section readers, one for each service of the desktop.
void leggiProgrammi(const Valore& scenario, const LettoreScenario& lettore, Modello& modello);
void leggiServerFinestre(const Valore& scenario, const LettoreScenario& lettore, ServerFinestre& finestre);
void leggiAccessibilita(const Valore& scenario, const LettoreScenario& lettore, Accessibilita& ax);
void leggiCatture(const Valore& scenario, const LettoreScenario& lettore, Catture& catture);
void leggiPeriferiche(const Valore& scenario, const LettoreScenario& lettore, Periferiche& eventi);

// Typed access to scenario members with clear complaints.
[[noreturn]] void scenarioErrato(const std::string& dove, const std::string& cosa);
std::optional<double> numeroScenario(const Valore& oggetto, const char* chiave, const std::string& dove);
// Seconds, held as the clock's whole microseconds; beyond 10^12 s the clock cannot count.
std::optional<Microsecondi> secondiScenario(const Valore& oggetto, const char* chiave, const std::string& dove);
// A whole number within [minimo, massimo]; any other number makes the scenario invalid.
std::int64_t interoNelRango(const Valore& valore, const std::string& dove, std::int64_t minimo, std::int64_t massimo);
std::optional<std::int64_t> interoScenario(const Valore& oggetto, const char* chiave, const std::string& dove,
                                           std::int64_t minimo, std::int64_t massimo);
// A pid, or a window number.
std::optional<std::int32_t> pidScenario(const Valore& oggetto, const char* chiave, const std::string& dove);
std::optional<std::uint32_t> finestraScenario(const Valore& oggetto, const char* chiave, const std::string& dove);
std::optional<std::string> testoScenario(const Valore& oggetto, const char* chiave, const std::string& dove);
std::optional<bool> booleanoScenario(const Valore& oggetto, const char* chiave, const std::string& dove);

}  // namespace controllo::simulata
