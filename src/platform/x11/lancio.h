#pragma once

#include <optional>
#include <string>
#include <vector>

namespace controllo::x11 {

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

}  // namespace controllo::x11
