#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo::linuxcomune {

// The command line that opens a path: a .app bundle runs its CFBundleExecutable, a
// .desktop entry its Exec line (its program found through PATH only), anything else runs
// itself. An Italian description when the path cannot be opened.
struct ComandoAvvio {
    std::vector<std::string> argomenti;
    std::optional<std::string> errore;
};
ComandoAvvio comandoPer(const std::string& percorso);

// Starts the command detached (its own session, standard streams on /dev/null, no other
// descriptor, the desktop session's variables of the environment and no others, reaped at
// once) and reports a failure to start in Italian.
std::optional<std::string> avviaStaccato(const std::vector<std::string>& argomenti);

std::string descrizioneErrore(int errore);

// What the command runs, as the running process will be known: the executable's real path,
// or the script when it is a known interpreter.
std::string programmaDi(const std::vector<std::string>& argomenti);

// Opening a path as the reference platform does: when a regular program among `programmi` is
// the one the path would start, `attiva` brings it forward and nothing starts; otherwise the
// command starts detached. `fatto` runs once, on the calling thread, with the failure if any.
void apriOPortaAvanti(const std::string& percorso, const std::function<std::vector<Applicazione>()>& programmi,
                      const std::function<void(std::int32_t)>& attiva, const CompletamentoApertura& fatto);

// The program a desktop entry starts, with the entry's Name in the process's language;
// nothing for any other path or an entry that cannot be started.
std::optional<ProgrammaAvviato> programmaAvviatoDa(const std::string& percorso);

}  // namespace controllo::linuxcomune
