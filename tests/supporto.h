#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/contesto.h"
#include "inventory/identita.h"
#include "inventory/memo.h"
#include "platform/simulata/desktop.h"
#include "protocol/avvio.h"
#include "protocol/ciclo.h"
#include "protocol/target.h"

namespace controllo::prova {

// A simulated desktop with a helper process started over it.
struct Scena {
    explicit Scena(simulata::Modello modello = {}, std::vector<std::string> argomenti = {"controllo"})
        : desktop(std::move(modello)), contesto(avvio(desktop, std::move(argomenti))) {}

    simulata::Desktop desktop;
    Contesto contesto;

    simulata::Modello& modello() { return desktop.modello; }
    std::string rispostaGrezza(const std::string& riga) { return rispondi(contesto, riga); }
    Valore chiedi(const std::string& riga) { return Valore::parse(rispondi(contesto, riga)); }
    Valore chiedi(const char* riga) { return chiedi(std::string(riga)); }
    Valore chiedi(const Valore& richiesta) { return chiedi(richiesta.dump()); }
};

// The memo of a new request, for one call of an operation as the dispatcher makes it:
// `gruppo(Richiesta(scena.contesto), target)`.
struct Richiesta {
    explicit Richiesta(Contesto& contesto) : memo(contesto) {}
    operator MemoIdentita&() && { return memo; }
    MemoIdentita memo;
};

simulata::Programma programmaSimulato(std::int32_t pid, std::string eseguibile, std::optional<std::string> nome = {},
                                      std::optional<std::string> bundle = {});

// The bytes of a Base64 text; characters outside the alphabet are skipped.
std::vector<std::uint8_t> daBase64(const std::string& testo);

// What a file holds so far; empty when it does not exist.
std::string contenuto(const std::string& file);
// The JSON lines a file holds so far; a line still being written is skipped.
std::vector<Valore> righe(const std::string& file);
// How many of those lines are the event `evento`.
std::size_t quanti(const std::vector<Valore>& righe, const std::string& evento);
std::size_t quanti(const std::string& registro, const std::string& evento);
// The text of those lines' "tasto" events, in order: what a test client received as keys.
std::string testoDi(const std::vector<Valore>& righe);
std::string testoRicevuto(const std::string& registro);

// Environment variables set (to a value) or removed (no value) while it lives, and put back as
// they were after: the test process's environment is every later test's, and their children's.
class VariabiliTemporanee {
public:
    explicit VariabiliTemporanee(const std::vector<std::pair<std::string, std::optional<std::string>>>& variabili);
    ~VariabiliTemporanee();
    VariabiliTemporanee(const VariabiliTemporanee&) = delete;
    VariabiliTemporanee& operator=(const VariabiliTemporanee&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> prima_;
};

// A folder that is removed with its contents when the test ends.
class CartellaTemporanea {
public:
    CartellaTemporanea();
    ~CartellaTemporanea();
    CartellaTemporanea(const CartellaTemporanea&) = delete;
    CartellaTemporanea& operator=(const CartellaTemporanea&) = delete;

    const std::filesystem::path& percorso() const { return radice_; }
    std::string operator/(const std::string& relativo) const { return (radice_ / relativo).string(); }

    // A bundle directory with an Info.plist made from `info`, XML or binary.
    std::string bundle(const std::string& relativo, const Valore& info, bool binario = false) const;
    std::string file(const std::string& relativo, const std::string& contenuto = "") const;

private:
    std::filesystem::path radice_;
};

}  // namespace controllo::prova

namespace controllo {
inline void PrintTo(const SchedaProgramma& s, std::ostream* os) { *os << comeValore(s).dump(); }
inline void PrintTo(const Target& t, std::ostream* os) {
    *os << "{" << t.chiave << ", " << (t.finestra ? std::to_string(*t.finestra) : "-") << ", " << t.avvio << "}";
}
}  // namespace controllo
