#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace controllo::prova {

struct EsitoProcesso {
    std::string uscita;
    std::string errori;
    int stato = -1;  // exit status, or -1 when ended by a signal
    bool segnale = false;
};

// Starts a program the one way tests start programs: found through PATH, with the test's
// environment where DISPLAY is `display` (left out when empty), and each of the child's
// descriptors taken from the parent's descriptor it maps to (-1: /dev/null). Every other
// descriptor stays closed in the child if it is close-on-exec. -1 when it cannot start.
pid_t avviaProcesso(const std::vector<std::string>& argomenti, const std::string& display,
                    const std::map<int, int>& descrittori);

// Runs the built helper with `argomenti`, feeding `ingresso` on stdin, without DISPLAY.
// With `chiudiUscitaDopo` > 0 the reader closes stdout after that many bytes.
EsitoProcesso eseguiHelper(const std::vector<std::string>& argomenti, const std::string& ingresso,
                           std::size_t chiudiUscitaDopo = 0);

// The same over pipes whose helper ends are non-blocking, as an event-loop parent hands them
// over: the input arrives `pezzoIngresso` bytes at a time and the output is read
// `pezzoUscita` bytes at a time, with `pausa` after each piece.
EsitoProcesso eseguiHelperNonBloccante(const std::vector<std::string>& argomenti, const std::string& ingresso,
                                       std::size_t pezzoIngresso, std::size_t pezzoUscita,
                                       std::chrono::microseconds pausa);

}  // namespace controllo::prova
