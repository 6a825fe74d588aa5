#pragma once

// The Model Context Protocol front end: JSON-RPC 2.0 messages, one a line, on the standard
// streams, the core's operations as tools.

#include <cstdio>
#include <string>
#include <vector>

#include "base/contesto.h"
#include "protocol/ciclo.h"

namespace controllo::mcp {

struct OpzioniMcp {
    // The program keys the person allowed in the client's configuration.
    std::vector<std::string> consentiti;
    // Readable once the process is asked to end; -1 when nothing says so.
    int descrittoreFine = -1;
};

// Every value that follows a --consenti, in order; an empty one allows nothing.
std::vector<std::string> consentitiDa(const std::vector<std::string>& argomenti);

// Answers the messages of `ingresso` on `uscita` until the input ends or the process is asked to
// end; returns the exit status. A thread reads the input while a tool runs, so that a ping is
// answered and a cancellation stops the tool between two of its events; tools run one at a time
// on the calling thread, the only one that touches the platform.
int cicloMcp(Contesto& contesto, int ingresso, std::FILE* uscita, const Esecutore& esecutore,
             const OpzioniMcp& opzioni);

}  // namespace controllo::mcp
